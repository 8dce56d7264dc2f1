// The Shaders screen against a launcher whose shaderpacks folder holds the folder pack BSL_v8.2
// (a 200 × 100 pack.png) and the zip packs Complementary.zip and Sildurs.zip, made with zip.
// Choose a pack and turn shaders off again, drop a zip, import one by its path, download one
// from a pasted link (a loopback CDN fake), export the folder pack and delete a pack.
//   RUVO_E2E_DROP    a zip to drop on the window; RUVO_E2E_IMPORT a zip to import by its path
//   RUVO_E2E_LINK    a shader pack's address on the CDN fake
//   RUVO_E2E_EXPORT  where BSL_v8.2 is exported to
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
  const packs = page.getByRole('list', { name: 'Shader packs' });
  const packEntry = (name) => packs.getByRole('listitem', { name, exact: true });
  const chosen = page.getByLabel('Chosen shader');

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav('Shaders').click();
  await page.getByRole('heading', { name: 'Shaders', exact: true }).waitFor();

  // The listing: folder and zip packs by name, the folder's own cover cut to 96 × 96.
  await packEntry('BSL_v8.2').waitFor();
  const names = await packs.getByRole('listitem').evaluateAll((items) => items.map((item) => item.getAttribute('aria-label')));
  check(JSON.stringify(names) === JSON.stringify(['BSL_v8.2', 'Complementary.zip', 'Sildurs.zip']), `the packs in order: ${names}`);
  const cover = await packEntry('BSL_v8.2').getByAltText('Cover of BSL_v8').evaluate(async (image) => (await image.decode(), [image.naturalWidth, image.naturalHeight]));
  check(cover[0] === 96 && cover[1] === 96, `the cover is 96 × 96: ${cover}`);
  await chosen.getByText('Shaders off').waitFor();

  // Choose a pack, then turn shaders off, then choose the folder pack.
  await page.getByRole('button', { name: 'Use Complementary.zip' }).click();
  await chosen.getByText('In use: Complementary.zip').waitFor();
  await packEntry('Complementary.zip').getByText('In use').waitFor();
  await page.getByRole('button', { name: 'Turn shaders off' }).click();
  await chosen.getByText('Shaders off').waitFor();
  await page.getByRole('button', { name: 'Use BSL_v8.2' }).click();
  await chosen.getByText('In use: BSL_v8.2').waitFor();
  await screenshot('shaders');

  // A dropped zip and one imported by its path.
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
  const imported = env('RUVO_E2E_IMPORT');
  await page.getByLabel('Shader path').fill(imported);
  await page.getByRole('button', { name: 'Import', exact: true }).click();
  await packEntry(basename(imported)).waitFor();

  // A path that is not there is refused by the core, which says why in the notice.
  await page.getByLabel('Shader path').fill(`${imported}.txt`);
  await page.getByRole('button', { name: 'Import', exact: true }).click();
  await page.getByLabel('Notice').waitFor();

  // Download from a pasted link.
  await page.getByLabel('Download link').fill(env('RUVO_E2E_LINK'));
  check((await page.getByLabel('File name').inputValue()) === 'Downloaded Shader.zip', 'the link names the file');
  await page.getByRole('button', { name: 'Download', exact: true }).click();
  await packEntry('Downloaded Shader.zip').waitFor();

  // Export the folder pack.
  await page.getByRole('button', { name: 'Export BSL_v8.2' }).click();
  const exportForm = page.getByRole('form', { name: 'Export BSL_v8.2 to a file' });
  await exportForm.getByLabel('Save as').fill(env('RUVO_E2E_EXPORT'));
  await exportForm.getByRole('button', { name: 'Save' }).click();
  await page.getByRole('status').getByText(`Saved to ${env('RUVO_E2E_EXPORT')}.`).waitFor();

  // Delete a pack after confirming.
  await page.getByRole('button', { name: 'Delete Sildurs.zip' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
  await packEntry('Sildurs.zip').waitFor({ state: 'detached' });
  await chosen.getByText('In use: BSL_v8.2').waitFor();

  await page.getByRole('heading', { name: 'Add shader packs' }).scrollIntoViewIfNeeded();
  await screenshot('shaders-added');
});
