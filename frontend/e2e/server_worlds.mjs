// The Server screen's Worlds panel against a launcher whose home holds an installed local server:
// create a world with its own build range, import a world folder by its typed path, select the
// first world again, export a world to a new ZIP, and see an export onto that same file refused
// beside the world; a screenshot at each step. RUVO_E2E_WORLD_SOURCE names the folder to import,
// RUVO_E2E_WORLD_EXPORT the archive to create.
import { openServerSection } from './server_section.mjs';
import { run } from './harness.mjs';

const source = process.env.RUVO_E2E_WORLD_SOURCE;
const destination = process.env.RUVO_E2E_WORLD_EXPORT;

await run(async ({ page, screenshot, check }) => {
  check(source && destination, 'the test names the import folder and the export archive');
  const nav = page.getByRole('navigation', { name: 'Main' });
  const worlds = page.getByRole('list', { name: 'Server worlds' });
  const row = (name) => worlds.getByRole('listitem').filter({ has: page.getByText(name, { exact: true }) });

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav.getByRole('button', { name: 'Server', exact: true }).click();
  await openServerSection(page, 'Worlds and backups');
  await page.getByRole('heading', { name: 'Worlds', exact: true }).waitFor();
  await row('world').getByText('Active', { exact: true }).waitFor();
  check((await row('world').innerText()).includes('Not generated yet'), 'the server’s own world is listed before it exists');
  await screenshot('server-worlds-listed');

  // Create: the new world is selected and shows its build range.
  await page.getByLabel('Name', { exact: true }).last().fill('Skyland');
  await page.getByLabel('Seed', { exact: true }).fill('1234');
  await page.getByLabel('World type').selectOption('minecraft:amplified');
  await page.getByLabel('Lowest block').fill('-128');
  await page.getByLabel('Build height').fill('512');
  await page.getByRole('button', { name: 'Create world' }).click();
  await row('Skyland').getByText('Active', { exact: true }).waitFor();
  check((await row('Skyland').innerText()).includes('Y -128 to 383'), 'the created world shows its build range');
  check((await row('Skyland').innerText()).includes('Seed 1234'), 'the created world shows its seed');
  await screenshot('server-worlds-created');

  // Import a folder by its typed path: it is selected in turn.
  await page.getByLabel('Name in the list').fill('Imported');
  await page.getByLabel('Folder or ZIP').fill(source);
  await page.getByRole('form', { name: 'Import a world from a path' }).getByRole('button', { name: 'Import' }).click();
  await row('Imported').getByText('Active', { exact: true }).waitFor();
  check((await row('Imported').innerText()).includes('Generated'), 'the imported world has its level.dat');
  await screenshot('server-worlds-imported');

  // Select the created world again.
  await page.getByRole('button', { name: 'Select Skyland' }).click();
  await row('Skyland').getByText('Active', { exact: true }).waitFor();
  await screenshot('server-worlds-selected');

  // Export to a new archive, then onto the same file: refused beside the world, the file kept.
  const exportForm = page.getByRole('form', { name: 'Export a world' });
  await exportForm.getByRole('combobox').selectOption({ label: 'Imported' });
  await exportForm.getByRole('textbox').fill(destination);
  await exportForm.getByRole('button', { name: 'Export to ZIP' }).click();
  await page.getByText(`Exported to ${destination}.`).waitFor();
  await exportForm.getByRole('textbox').fill(destination);
  await exportForm.getByRole('button', { name: 'Export to ZIP' }).click();
  await row('Imported').getByText('Choose a new ZIP filename. Existing files are never overwritten.').waitFor();
  await screenshot('server-worlds-export-refused');
});
