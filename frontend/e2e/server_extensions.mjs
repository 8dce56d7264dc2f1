// The Server screen's Extensions panel against a launcher whose home holds an installed Paper
// server and whose Modrinth is a local fake: search, install a result, disable it, remove it
// behind the confirmation, import an own JAR by its typed path and see the same file refused
// beside the import; a screenshot at each step. RUVO_E2E_OWN_PLUGIN names the JAR to import.
import { run } from './harness.mjs';

const ownPlugin = process.env.RUVO_E2E_OWN_PLUGIN;

await run(async ({ page, screenshot, check }) => {
  check(ownPlugin, 'the test names the own plugin to import');
  const nav = page.getByRole('navigation', { name: 'Main' });
  const plugins = page.getByRole('list', { name: 'Plugins' });
  const row = (title) => plugins.getByRole('listitem', { name: title });

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav.getByRole('button', { name: 'Server', exact: true }).click();
  await page.getByRole('heading', { name: 'Extensions', exact: true }).waitFor();
  await page.getByText('No plugins, mods or datapacks are installed by RUVO yet.').waitFor();
  await screenshot('server-extensions-empty');

  // Search Modrinth and install the result with its dependency.
  await page.getByLabel('Kind').selectOption('plugin');
  await page.getByRole('form', { name: 'Search Modrinth' }).getByRole('textbox').fill('alpha');
  await page.getByRole('form', { name: 'Search Modrinth' }).getByRole('button', { name: 'Search' }).click();
  await page.getByRole('button', { name: 'Install Alpha Plugin' }).waitFor();
  await screenshot('server-extensions-searched');
  await page.getByRole('button', { name: 'Install Alpha Plugin' }).click();
  await row('Alpha Plugin').waitFor();
  await row('Beta Library').waitFor();
  await screenshot('server-extensions-installed');

  // A library that another plugin needs cannot be disabled; the plugin itself can.
  await page.getByRole('button', { name: 'Disable Beta Library' }).click();
  await row('Beta Library')
    .getByText('Another enabled project requires this dependency. Remove or disable that project first.')
    .waitFor();
  await page.getByRole('button', { name: 'Disable Alpha Plugin' }).click();
  await row('Alpha Plugin').getByText('Disabled', { exact: true }).waitFor();
  await screenshot('server-extensions-disabled');

  // Remove behind the confirmation.
  await page.getByRole('button', { name: 'Remove Alpha Plugin' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Remove' }).click();
  await page.getByText('Removed Alpha Plugin.').waitFor();
  // The notice comes with the change's answer; the list follows with the refresh after it.
  await row('Alpha Plugin').waitFor({ state: 'detached' });
  await screenshot('server-extensions-removed');

  // Import an own JAR, then the same file again: refused beside the import.
  const importForm = page.getByRole('form', { name: 'Import an own file' });
  await importForm.getByRole('textbox').fill(ownPlugin);
  await importForm.getByRole('button', { name: 'Import' }).click();
  await row('My Own').getByText('Own file', { exact: false }).waitFor();
  await importForm.getByRole('textbox').fill(ownPlugin);
  await importForm.getByRole('button', { name: 'Import' }).click();
  await page.getByText('This file is already installed for this server or world.').waitFor();
  await screenshot('server-extensions-import-refused');
});
