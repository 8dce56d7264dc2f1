// The Server screen's version panel against a launcher whose home holds an installed 1.20.1
// server: change it to 26.2 with the active world, see the console's progress and the new
// version, then ask for a release whose record the official hosts do not serve and see the core's
// refusal beside the form, the server still at 26.2; a screenshot at each step.
import { openServerSection } from './server_section.mjs';
import { run } from './harness.mjs';

await run(async ({ page, screenshot, check }) => {
  const nav = page.getByRole('navigation', { name: 'Main' });
  await page.getByRole('heading', { name: 'Version' }).first().waitFor();
  await nav.getByRole('button', { name: 'Server', exact: true }).click();
  await openServerSection(page, 'Software and version');
  const panel = page.getByRole('form', { name: 'Minecraft version' });
  await panel.waitFor();
  await page.getByText('Minecraft 1.20.1 · port', { exact: false }).waitFor();
  const release = panel.getByLabel('Release');
  await release.locator('option[value="26.2"]').waitFor({ state: 'attached' });
  await screenshot('server-version-form');

  await release.selectOption('26.2');
  await panel.getByLabel('World').selectOption({ label: 'The active world' });
  await panel.getByRole('button', { name: 'Change version' }).click();
  await panel.getByText('The server is ready for Minecraft 26.2.').waitFor({ timeout: 120000 });
  await page.getByText('Minecraft 26.2 · port', { exact: false }).waitFor();
  const console = page.getByRole('region', { name: 'Server console' });
  await openServerSection(page, 'Console');
  await console.getByText('Preparing Minecraft 26.2. The current server stays intact until all checks pass…').waitFor();
  await console.getByText('Minecraft 26.2 is ready. The original world is retained', { exact: false }).waitFor();
  await screenshot('server-version-changed');
  await openServerSection(page, 'Software and version');

  await release.selectOption('1.19.4');
  await panel.getByRole('button', { name: 'Change version' }).click();
  await panel.getByText('Minecraft download service returned an error: 404 Not Found.').waitFor({ timeout: 60000 });
  check(await page.getByText('Minecraft 26.2 · port', { exact: false }).isVisible(), 'the server stays at 26.2');
  await screenshot('server-version-refused');
});
