// The Server screen's Extensions panel against a launcher whose home holds an installed server
// and whose Modrinth is a local fake; a screenshot at each step.
//   plugins (a Paper server): search, install a result, disable it, remove it behind the
//     confirmation, import an own JAR by its typed path and see the same file refused beside the
//     import. RUVO_E2E_OWN_PLUGIN names the JAR to import.
//   datapacks: a datapack found by a search installs as a datapack though the kind chosen has
//     changed since; a disabled datapack of a world that is not active is updated in that world
//     and stays disabled.
//   node e2e/server_extensions.mjs <address> <shots> plugins|datapacks
import { openServerSection } from './server_section.mjs';
import { run } from './harness.mjs';

const ownPlugin = process.env.RUVO_E2E_OWN_PLUGIN;
const [step] = process.argv.slice(4);

async function datapacks({ page, screenshot, check }) {
  const nav = page.getByRole('navigation', { name: 'Main' });
  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav.getByRole('button', { name: 'Server', exact: true }).click();
  await openServerSection(page, 'Content');
  const second = page.getByRole('list', { name: 'Datapacks of second' });
  const delta = second.getByRole('listitem', { name: 'Delta Pack' });
  await delta.getByText('Disabled', { exact: true }).waitFor();

  await page.getByLabel('Kind').selectOption('datapack');
  const search = page.getByRole('form', { name: 'Search Modrinth' });
  await search.getByRole('textbox').fill('gamma');
  await search.getByRole('button', { name: 'Search' }).click();
  await page.getByRole('button', { name: 'Install Gamma Pack' }).waitFor();
  await page.getByLabel('Kind').selectOption('plugin');
  await page.getByRole('button', { name: 'Install Gamma Pack' }).click();
  await page.getByRole('list', { name: 'Datapacks of world' }).getByRole('listitem', { name: 'Gamma Pack' }).waitFor();
  await screenshot('server-extensions-datapack-installed');

  await page.getByRole('button', { name: 'Check for updates' }).click();
  await delta.getByText('Update available', { exact: true }).waitFor();
  await page.getByRole('button', { name: 'Update Delta Pack' }).click();
  await page.getByText('Updated Delta Pack.').waitFor();
  await delta.getByText('DELTA001-v2', { exact: false }).waitFor();
  check(await delta.getByText('Disabled', { exact: true }).isVisible(), 'the updated datapack stays disabled');
  check((await page.getByRole('list', { name: 'Datapacks of world' }).getByRole('listitem').count()) === 1, 'nothing went into the active world');
  await delta.scrollIntoViewIfNeeded();
  await screenshot('server-extensions-datapack-updated');
}

async function plugins({ page, screenshot, check }) {
  check(ownPlugin, 'the test names the own plugin to import');
  const nav = page.getByRole('navigation', { name: 'Main' });
  const plugins = page.getByRole('list', { name: 'Plugins' });
  const row = (title) => plugins.getByRole('listitem', { name: title });

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav.getByRole('button', { name: 'Server', exact: true }).click();
  await openServerSection(page, 'Content');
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
}

await run(step === 'datapacks' ? datapacks : plugins);
