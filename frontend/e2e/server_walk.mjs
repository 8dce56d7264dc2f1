// The Server screen's sections walked while a start waits before the server is ready (the
// stand-in server holds its ready line until RUVO_E2E_READY_GATE exists): on each section the
// start/stop bar, the docked console and the start's progress are in sight; a picture of each.
// The section chosen lasts across a visit to another screen and a reload. Then the gate opens,
// the server runs, and it is stopped.
import { writeFile } from 'node:fs/promises';
import { openServerSection } from './server_section.mjs';
import { run } from './harness.mjs';

const gate = process.env.RUVO_E2E_READY_GATE;
const sections = [
  ['console', 'Console'],
  ['players', 'Players and properties'],
  ['worlds', 'Worlds and backups'],
  ['content', 'Content'],
  ['automation', 'Automation'],
  ['software', 'Software and version'],
  ['sharing', 'Sharing'],
];

await run(async ({ page, screenshot, check }) => {
  check(gate, 'the test names the ready gate');
  const nav = page.getByRole('navigation', { name: 'Main' });
  const main = page.locator('main');
  const phase = page.getByLabel('Server phase');
  const progress = page.getByRole('status', { name: 'Running operation' });
  const consoleLog = page.getByRole('region', { name: 'Server console', exact: true });
  const tab = (label) => page.getByRole('tablist', { name: 'Server sections' }).getByRole('tab', { name: label, exact: true });
  const openServer = async () => {
    await nav.getByRole('button', { name: 'Server', exact: true }).click();
    await phase.waitFor();
  };

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await openServer();
  await phase.getByText('Stopped', { exact: true }).waitFor();
  check((await tab('Console').getAttribute('aria-selected')) === 'true', 'the console is the first section');
  await main.getByRole('button', { name: 'Start', exact: true }).click();
  await phase.getByText('Starting', { exact: true }).waitFor();

  for (const [id, label] of sections) {
    await openServerSection(page, label);
    await progress.getByText('Starting the server', { exact: false }).waitFor();
    check(await main.getByRole('button', { name: 'Stop', exact: true }).isVisible(), `Stop is in reach on ${label}`);
    check(await consoleLog.getByRole('log').isVisible(), `the console is in reach on ${label}`);
    check(await page.getByLabel('Command', { exact: true }).isVisible(), `the command line is in reach on ${label}`);
    await screenshot(`server-section-${id}`);
  }

  // The last section chosen stays, across another screen and a reload.
  await nav.getByRole('button', { name: 'Play', exact: true }).click();
  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await openServer();
  check((await tab('Sharing').getAttribute('aria-selected')) === 'true', 'the section stays across a visit to another screen');
  await page.reload();
  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await openServer();
  check((await tab('Sharing').getAttribute('aria-selected')) === 'true', 'the section stays across a reload');
  await page.getByRole('heading', { name: 'Sharing', exact: true }).waitFor();

  await writeFile(gate, '');
  await phase.getByText('Running', { exact: true }).waitFor();
  await progress.waitFor({ state: 'detached' });
  await main.getByRole('button', { name: 'Stop', exact: true }).click();
  await phase.getByText('Stopped', { exact: true }).waitFor();
});
