// The Resource packs screen's files against a launcher whose game folder holds Faithful.zip: drop
// a zip while a new set is active and see it join the set, import one by its path, download one
// from a pasted link (a loopback CDN fake), see a refused link's text, and export a pack.
//   RUVO_E2E_VERSION   the game version to show the packs for
//   RUVO_E2E_DROP      a zip to drop on the window; RUVO_E2E_IMPORT a zip to import by its path
//   RUVO_E2E_LINK      a pack's address on the CDN fake
//   RUVO_E2E_EXPORT    where Faithful.zip is exported to
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { run } from './harness.mjs';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`the scenario needs ${name}`);
  return value;
};

await run(async ({ page, screenshot, check }) => {
  const nav = (name) => page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name });
  const packs = page.getByRole('list', { name: 'Resource packs' });
  const packEntry = (name) => packs.getByRole('listitem', { name, exact: true });
  const sets = page.getByRole('list', { name: 'Pack sets' });

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav('Resource packs').click();
  await page.getByRole('heading', { name: 'Resource packs', exact: true }).waitFor();
  await page.getByLabel('Minecraft version').fill(env('RUVO_E2E_VERSION'));
  await page.getByRole('button', { name: 'Show', exact: true }).click();
  await packEntry('Faithful.zip').waitFor();

  // A zip dropped while a new set is active joins that set.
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
  await page.getByText('1 more in the folder, outside this set.').waitFor();
  await page.getByRole('button', { name: 'Use set All packs' }).click();
  await sets.getByRole('listitem', { name: 'All packs' }).getByText('Active').waitFor();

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
  await screenshot('resource-packs-files');
});
