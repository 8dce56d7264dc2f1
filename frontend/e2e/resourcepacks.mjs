// The Resource packs screen against a launcher whose game folder holds three packs made with zip:
// Faithful.zip (format 34, with a cover), Old Pack.zip (format 6) and the folder Folder Pack.
// Read the listing, enable two and put one on top, follow a conversion's "resource-pack-progress"
// events as the core sends them, and make, use, clone, trim and delete sets.
//   RUVO_E2E_VERSION   the game version to show the packs for
//   RUVO_E2E_EVENTS    a folder: the scenario writes "ready" there and the test sends "Converting…"
//                      for Old Pack.zip; then "next", and the test sends a failure's text
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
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

  // Sets: a new set starts empty and active; a copy of the full folder holds every pack.
  await page.getByLabel('New set').fill('PvP');
  await page.getByRole('button', { name: 'Create', exact: true }).click();
  await sets.getByRole('listitem', { name: 'PvP' }).getByText('Active').waitFor();
  await page.getByText('This set holds no pack yet').waitFor();
  await page.getByRole('button', { name: 'Use set All packs' }).click();
  await sets.getByRole('listitem', { name: 'All packs' }).getByText('Active').waitFor();
  await page.getByRole('button', { name: 'Clone set All packs' }).click();
  await sets.getByRole('listitem', { name: 'All installed copy' }).getByText('Active').waitFor();
  check((await packs.getByRole('listitem').count()) === 3, 'the copy holds every pack');

  // Take a pack out of the set: it stays in the folder, outside the set.
  await page.getByRole('button', { name: 'Remove Old Pack.zip from the set' }).click();
  await packEntry('Old Pack.zip').waitFor({ state: 'detached' });
  await page.getByText('1 more in the folder, outside this set.').waitFor();

  // Delete PvP after confirming; the copy stays active.
  await page.getByRole('button', { name: 'Delete set PvP' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
  await sets.getByRole('listitem', { name: 'PvP' }).waitFor({ state: 'detached' });
  await sets.getByRole('listitem', { name: 'All installed copy' }).getByText('Active').waitFor();

  await page.locator('main').evaluate((main) => main.scrollTo(0, 0));
  await screenshot('resource-packs-sets');
});
