// The Server screen installing the official server from the loopback fake of Mojang's hosts
// (the stand-in server jar published as the server download): the first download breaks off,
// and the page says so in words once, the core's text folded under Details; the second install
// goes through. Then: the generated command hints, a start, "running", a game client's status
// ping, the hints for a typed command, and the overview window opened. A second run (step "overview") drives that window's own page:
// name, phase, last lines, Stop. A screenshot at each step.
//   node e2e/server_install.mjs <address> <shots> install <ping script> <port>
//   node e2e/server_install.mjs <address> <shots> overview
import { execFileSync } from 'node:child_process';
import { run, visibleRawShapes } from './harness.mjs';

const [step, pingScript, port] = process.argv.slice(4);

async function install({ page, screenshot, check }) {
  const nav = page.getByRole('navigation', { name: 'Main' });
  const main = page.locator('main');
  const phase = page.getByLabel('Server phase');
  const lines = page.getByRole('region', { name: 'Server console', exact: true }).getByRole('log');

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav.getByRole('button', { name: 'Server', exact: true }).click();
  const form = page.getByRole('form', { name: 'Install a server' });
  await form.waitFor();
  await form.getByLabel('Name', { exact: true }).fill('Test');
  await form.getByLabel('Release').selectOption('1.20.1');
  await form.getByLabel('Memory (MB)').fill('1024');
  await form.getByLabel('I accept the Minecraft EULA').check();
  await screenshot('server-install-form');

  // The first download of the server jar breaks off.
  await form.getByRole('button', { name: 'Install', exact: true }).click();
  const brokeOff = 'The download broke off before it was complete. Check the internet connection and try again.';
  const note = page.getByRole('alert').filter({ hasText: brokeOff });
  await note.waitFor();
  await phase.getByText('Error', { exact: true }).waitFor();
  check((await page.getByRole('alert').count()) === 1, 'the failure is shown once');
  const raw = await note.locator('details pre').textContent();
  check(/^Request to https:\/\/piston-data\.mojang\.com:443 failed: transfer closed with \d+ bytes remaining to read$/.test(raw ?? ''), `the core's text is under Details (got ${raw})`);
  const shown = await visibleRawShapes(page);
  check(shown.length === 0, `no raw error text is visible: ${shown.join(' | ')}`);
  await screenshot('server-install-broke-off');

  await form.getByRole('button', { name: 'Install', exact: true }).click();
  await phase.getByText('Stopped', { exact: true }).waitFor({ timeout: 120_000 });
  await lines.getByText('Server installed. Start it when you are ready.').waitFor();
  await page.getByRole('heading', { name: 'Test', exact: true }).waitFor();
  await screenshot('server-installed');

  // Hints from the installed server's own command data.
  await main.getByRole('button', { name: 'Generate hints', exact: true }).click();
  await lines.getByText('Minecraft command data is ready.', { exact: false }).waitFor({ timeout: 120_000 });
  await screenshot('server-generated-hints');

  await main.getByRole('button', { name: 'Start', exact: true }).click();
  await phase.getByText('Running', { exact: true }).waitFor({ timeout: 120_000 });
  await screenshot('server-running');

  // A game client sees the server in its list.
  const answer = JSON.parse(execFileSync('node', [pingScript, '127.0.0.1', port], { encoding: 'utf8' }));
  const motd = typeof answer.description === 'string' ? answer.description : answer.description?.text;
  check(motd === 'RUVO Local Server', `the ping answers the server's motd (got ${JSON.stringify(answer.description)})`);

  // Hints for a typed command, from the installed command data.
  await page.getByLabel('Command', { exact: true }).fill('time s');
  const hints = page.getByLabel('Command hints');
  await hints.getByLabel('Suggestions').getByText('set', { exact: true }).waitFor();
  check((await hints.getByLabel('Hint source').innerText()) === 'Installed Minecraft command data', 'the hints come from the installed data');
  await screenshot('server-hints');

  // The check reads the page once the core has answered the call.
  const opened = page.waitForResponse((response) => response.url().includes('/__ruvo/ipc/local_server_open_overview'));
  await main.getByRole('button', { name: 'Open overview', exact: true }).click();
  await opened;
  check((await main.getByText('not available', { exact: false }).count()) === 0, 'the overview opens');
}

async function overview({ page, screenshot, check }) {
  const view = page.getByRole('main', { name: 'Server overview' });
  await view.getByRole('heading', { name: 'Test', exact: true }).waitFor();
  await view.getByText('Running', { exact: true }).waitFor();
  check((await view.getByRole('list', { name: 'Last console lines' }).getByRole('listitem').count()) > 0, 'the last lines are shown');
  await screenshot('server-overview');
  await view.getByRole('button', { name: 'Stop', exact: true }).click();
  await view.getByText('Stopped', { exact: true }).waitFor({ timeout: 120_000 });
  check(await view.getByRole('button', { name: 'Start', exact: true }).isEnabled(), 'Start is offered once stopped');
  await screenshot('server-overview-stopped');
}

await run(step === 'overview' ? overview : install);
