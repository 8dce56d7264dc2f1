// The Server screen's Software panel against a launcher whose home holds an installed local
// server and whose PaperMC hosts are loopback fakes with a stable and a beta build: the beta
// switch offered, Paper installed with its lines in the polled console, then Spigot refused
// without its JAR, the refusal beside the panel. A screenshot at each step.
import { openServerSection } from './server_section.mjs';
import { run } from './harness.mjs';

await run(async ({ page, screenshot, check }) => {
  const nav = page.getByRole('navigation', { name: 'Main' });
  const panel = page.getByRole('form', { name: 'Software' });
  const lines = page.getByRole('region', { name: 'Server console', exact: true }).getByRole('log');

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav.getByRole('button', { name: 'Server', exact: true }).click();
  await openServerSection(page, 'Software and version');
  await panel.waitFor();
  await panel.getByLabel('Current software').getByText('Now: Vanilla').waitFor();
  await panel.getByLabel('Allow Paper beta builds').waitFor();
  await screenshot('server-software-offered');

  await panel.getByRole('button', { name: 'Install Paper', exact: true }).click();
  await panel.getByText('Paper is installed. It runs from the next start.').waitFor({ timeout: 120_000 });
  await lines.getByText('paper installed. Your worlds and player lists were kept.').waitFor({ timeout: 30_000 });
  await panel.getByLabel('Current software').getByText('Now: Paper').waitFor({ timeout: 30_000 });
  await openServerSection(page, 'Console');
  check((await lines.innerText()).includes('Installing paper for Minecraft 1.20.1'), 'the first line of the run is in the console');
  await openServerSection(page, 'Software and version');
  await screenshot('server-software-paper');

  await panel.getByLabel('Spigot', { exact: false }).first().check();
  await panel.getByLabel('Spigot JAR').waitFor();
  check(!(await panel.getByLabel('Allow Paper beta builds').isVisible()), 'the beta switch belongs to Paper');
  await panel.getByRole('button', { name: 'Install Spigot', exact: true }).click();
  await panel.getByText('Choose the Spigot JAR you built with the official BuildTools first.').waitFor();
  await panel.getByLabel('Current software').getByText('Now: Paper').waitFor();
  await screenshot('server-software-refused');
});
