// The Server screen against a launcher whose home holds an installed local server: the stand-in
// server jar (tests/support/fake_server) laid out as the official install leaves it, on the port
// of RUVO_LOCAL_HOSTING_PORT. A start while another program holds that port is refused, its
// text shown once; then start it, see it running with its console lines, send a console
// command when the core takes them, clear the console, have a save refused while it runs, stop
// it; a screenshot at each step.
import { createServer } from 'node:net';
import { openServerSection } from './server_section.mjs';
import { run } from './harness.mjs';

function holdPort(port) {
  const holder = createServer();
  return new Promise((resolve, reject) => {
    holder.once('error', reject);
    holder.listen({ port, host: '0.0.0.0' }, () => resolve(holder));
  });
}

await run(async ({ page, screenshot, check }) => {
  const nav = page.getByRole('navigation', { name: 'Main' });
  const main = page.locator('main');
  const phase = page.getByLabel('Server phase');
  // The Worlds panel has a Name field of its own.
  const settingsForm = page.getByRole('form', { name: 'Settings' });
  const consoleLog = page.getByRole('region', { name: 'Server console', exact: true });
  const lines = consoleLog.getByRole('log');
  const lineCount = consoleLog.locator('.lines');

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav.getByRole('button', { name: 'Server', exact: true }).click();
  await page.getByRole('heading', { name: 'Local server', exact: true }).waitFor();
  await phase.getByText('Stopped', { exact: true }).waitFor();
  await page.getByRole('heading', { name: 'Test', exact: true }).waitFor();
  await openServerSection(page, 'Players and properties');
  check((await settingsForm.getByLabel('Name', { exact: true }).inputValue()) === 'Test', 'the name field holds the server’s name');
  check((await settingsForm.getByLabel('Memory (MB)').inputValue()) === '1024', 'the memory field holds the server’s memory');
  await openServerSection(page, 'Console');
  await screenshot('server-stopped');

  // Another program on the server's port: the start is refused, and the page says so once.
  const port = Number(process.env.RUVO_LOCAL_HOSTING_PORT);
  const holder = await holdPort(port);
  await main.getByRole('button', { name: 'Start', exact: true }).click();
  const refusal = `Local port ${port} is already in use. Stop the other server first.`;
  await phase.getByText('Error', { exact: true }).waitFor();
  await page.getByRole('alert').filter({ hasText: refusal }).first().waitFor();
  check((await page.getByRole('alert').filter({ hasText: refusal }).count()) === 1, 'the refused start is shown once');
  await screenshot('server-start-refused');
  await new Promise((resolve) => holder.close(resolve));

  // Start: the attach line, then the server's own start-up lines and its ready line.
  await main.getByRole('button', { name: 'Start', exact: true }).click();
  await lines.getByText('Starting local Minecraft server. The first start generates a new world…').waitFor();
  await phase.getByText('Running', { exact: true }).waitFor();
  await lines.getByText('Done (1.234s)! For help, type "help"', { exact: false }).waitFor();
  check(await main.getByRole('button', { name: 'Stop', exact: true }).isEnabled(), 'Stop is offered while running');
  check(await main.getByRole('button', { name: 'Start', exact: true }).isDisabled(), 'Start is not offered while running');
  await screenshot('server-running');

  // A console command reaches the server and its answer comes back, when the core has the row.
  const command = page.getByLabel('Command', { exact: true });
  if (await command.count()) {
    await command.fill('/say hello from the page');
    await page.getByRole('form', { name: 'Console command' }).getByRole('button', { name: 'Send' }).click();
    const unavailable = main.getByText('Sending commands is not available in this version of RUVO.');
    await Promise.race([lines.getByText('[Server] hello from the page', { exact: false }).waitFor(), unavailable.waitFor()]);
    if (!(await unavailable.count())) await lines.getByText('> say hello from the page', { exact: true }).waitFor();
  }
  await screenshot('server-console');

  // Clear empties the console; the server keeps running.
  await main.getByRole('button', { name: 'Clear', exact: true }).click();
  await lineCount.getByText('0 lines', { exact: true }).waitFor();
  check((await phase.innerText()) === 'Running', 'clearing the console leaves the server running');
  await screenshot('server-cleared');

  // The files are the running server's: a save is refused at the settings, and nothing changes.
  await openServerSection(page, 'Players and properties');
  await settingsForm.getByLabel('Name', { exact: true }).fill('Renamed');
  await page.getByRole('form', { name: 'Settings' }).getByRole('button', { name: 'Save', exact: true }).click();
  await page
    .getByRole('form', { name: 'Settings' })
    .getByText('Stop the server and wait for it to finish before changing its files.')
    .waitFor();
  await screenshot('server-refused-save');

  // Stop: "stopping" until the process has ended, then "stopped".
  await main.getByRole('button', { name: 'Stop', exact: true }).click();
  await lines.getByText('Stopping server and saving the world…').waitFor();
  await phase.getByText('Stopped', { exact: true }).waitFor();
  check(await main.getByRole('button', { name: 'Start', exact: true }).isEnabled(), 'Start is offered again once stopped');
  await page.getByRole('heading', { name: 'Test', exact: true }).waitFor();
  await screenshot('server-stopped-again');
});
