// The Resource packs screen against a launcher whose game folder holds three packs made with zip:
// Faithful.zip (format 34, with a cover), Old Pack.zip (format 6) and the folder Folder Pack.
// Enable two and put one on top, make, clone, use and delete sets, drop a zip while a set is
// active, import one by its path, download one from a pasted link (a loopback CDN fake), export a
// pack, and follow a conversion's "resource-pack-progress" events as the core sends them.
//   RUVO_E2E_VERSION   the game version to show the packs for
//   RUVO_E2E_DROP      a zip to drop on the window; RUVO_E2E_IMPORT a zip to import by its path
//   RUVO_E2E_LINK      a pack's address on the CDN fake
//   RUVO_E2E_EXPORT    where Faithful.zip is exported to
//   RUVO_E2E_EVENTS    a folder: the scenario writes "ready" there and the test sends "Converting…"
//                      for Old Pack.zip; then "next", and the test sends a failure's text
import { readFileSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { run } from './harness.mjs';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`the scenario needs ${name}`);
  return value;
};

await run(async ({ page, screenshot, check }) => {
  const version = env('RUVO_E2E_VERSION');
  const nav = (name) => page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name });
  const packs = page.getByRole('list', { name: 'Resource packs' });
  const packEntry = (name) => packs.getByRole('listitem', { name, exact: true });
  const sets = page.getByRole('list', { name: 'Pack sets' });

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav('Resource packs').click();
  await page.getByRole('heading', { name: 'Resource packs', exact: true }).waitFor();
  await page.getByLabel('Minecraft version').fill(version);
  await page.getByRole('button', { name: 'Show', exact: true }).click();

  // The listing: covers and formats as the core read them from the packs.
  await packEntry('Faithful.zip').waitFor();
  check((await packs.getByRole('listitem').count()) === 3, 'three packs are listed');
  await packEntry('Faithful.zip').getByAltText('Cover of Faithful').waitFor();
  const cover = await packEntry('Faithful.zip').getByAltText('Cover of Faithful').evaluate(async (image) => (await image.decode(), [image.naturalWidth, image.naturalHeight]));
  check(cover[0] === 64 && cover[1] === 64, `the cover is the core's 64 × 64 picture: ${cover}`);
  await packEntry('Faithful.zip').getByText('Faithful textures').waitFor();
  await packEntry('Faithful.zip').getByText('1.21–1.21.1', { exact: true }).waitFor();
  await packEntry('Old Pack.zip').getByText('1.16.2–1.16.5', { exact: true }).waitFor();
  await page.getByLabel('Conversion of Old Pack.zip').getByText('Made for 1.16.5').waitFor();
  await page.getByLabel('Conversion of Faithful.zip').getByText(`Fits ${version}`).waitFor();

  // Enable two packs; the one put on top goes last in options.txt.
  await page.getByLabel('Enable Faithful.zip').check();
  await page.getByRole('button', { name: 'Put Faithful.zip on top' }).waitFor();
  await page.getByLabel('Enable Folder Pack').check();
  await page.getByRole('button', { name: 'Put Folder Pack on top' }).waitFor();
  await page.getByRole('button', { name: 'Put Faithful.zip on top' }).click();
  check(await page.getByLabel('Enable Faithful.zip').isChecked(), 'Faithful stays enabled once on top');
  await page.locator('main').evaluate((main) => main.scrollTo(0, 0));
  await screenshot('resource-packs');

  // A conversion as the core reports it, pack by pack.
  const events = env('RUVO_E2E_EVENTS');
  const oldPackState = page.getByLabel('Conversion of Old Pack.zip');
  writeFileSync(join(events, 'ready'), 'ready\n');
  await oldPackState.getByText('Converting…', { exact: true }).waitFor();
  await screenshot('resource-packs-converting');
  writeFileSync(join(events, 'next'), 'next\n');
  await oldPackState.getByText('ResourcePackConverter timed out.', { exact: true }).waitFor();
  check((await page.getByLabel('Conversion of Faithful.zip').textContent()) === `Fits ${version}`, 'only the converted pack changed');

  // Sets: a new set is active and empty; a zip dropped now joins it.
  await page.getByLabel('New set').fill('PvP');
  await page.getByRole('button', { name: 'Create', exact: true }).click();
  await sets.getByRole('listitem', { name: 'PvP' }).getByText('Active').waitFor();
  await page.getByText('This set holds no pack yet').waitFor();
  const dropped = env('RUVO_E2E_DROP');
  const transfer = await page.evaluateHandle(
    ({ bytes, name }) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], name, { type: 'application/zip' }));
      return data;
    },
    { bytes: [...readFileSync(dropped)], name: basename(dropped) },
  );
  await page.dispatchEvent('main', 'dragover', { dataTransfer: transfer });
  await page.dispatchEvent('main', 'drop', { dataTransfer: transfer });
  await packEntry(basename(dropped)).waitFor();
  check((await packs.getByRole('listitem').count()) === 1, 'the set shows its one pack');
  await page.getByText('3 more in the folder, outside this set.').waitFor();

  // Clone it, delete the clone after confirming: the full folder is active again.
  await page.getByRole('button', { name: 'Clone set PvP' }).click();
  await sets.getByRole('listitem', { name: 'PvP copy' }).getByText('Active').waitFor();
  await page.getByRole('button', { name: 'Delete set PvP copy' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
  await sets.getByRole('listitem', { name: 'PvP copy' }).waitFor({ state: 'detached' });
  await sets.getByRole('listitem', { name: 'All packs' }).getByText('Active').waitFor();

  // Use PvP again and take the dropped pack out of it; the pack stays in the folder.
  await page.getByRole('button', { name: 'Use set PvP' }).click();
  await page.getByRole('button', { name: `Remove ${basename(dropped)} from the set` }).click();
  await page.getByText('This set holds no pack yet').waitFor();
  await page.getByRole('button', { name: 'Use set All packs' }).click();
  await packEntry(basename(dropped)).waitFor();

  // Import by path and download from a pasted link.
  const imported = env('RUVO_E2E_IMPORT');
  await page.getByLabel('Pack path').fill(imported);
  await page.getByRole('button', { name: 'Import', exact: true }).click();
  await packEntry(basename(imported)).waitFor();
  await page.getByLabel('Download link').fill(env('RUVO_E2E_LINK'));
  check((await page.getByLabel('File name').inputValue()) === 'Downloaded Pack.zip', 'the link names the file');
  await page.getByRole('button', { name: 'Download', exact: true }).click();
  await packEntry('Downloaded Pack.zip').waitFor();

  // A refused download shows the core's text.
  await page.getByLabel('Download link').fill('https://example.com/evil.zip');
  await page.getByRole('button', { name: 'Download', exact: true }).click();
  await page.getByRole('alert').getByText('Downloads are only accepted from Modrinth or CurseForge.').waitFor();

  // Export Faithful.zip to a file the player names.
  await page.getByRole('button', { name: 'Export Faithful.zip' }).click();
  const exportForm = page.getByRole('form', { name: 'Export Faithful.zip to a file' });
  await exportForm.getByLabel('Save as').fill(env('RUVO_E2E_EXPORT'));
  await exportForm.getByRole('button', { name: 'Save pack' }).click();
  await page.getByRole('status').getByText(`Saved to ${env('RUVO_E2E_EXPORT')}.`).waitFor();

  await page.getByRole('heading', { name: 'Add packs' }).scrollIntoViewIfNeeded();
  await screenshot('resource-packs-sets');
});
