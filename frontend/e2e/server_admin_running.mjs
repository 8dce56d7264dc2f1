// The Players and settings panel while the server runs (the stand-in server, which echoes every
// console line it reads): a rule goes to the server as a gamerule line and is stored, a ban goes
// as a console command, and a new operator's level follows the server's own; then it stops.
import { openServerSection } from './server_section.mjs';
import { run } from './harness.mjs';

await run(async ({ page, screenshot, check }) => {
  const nav = page.getByRole('navigation', { name: 'Main' });
  const main = page.locator('main');
  const phase = page.getByLabel('Server phase');
  const lines = page.getByRole('region', { name: 'Server console', exact: true }).getByRole('log');
  const rules = page.getByRole('form', { name: 'Game rules' });
  const bans = page.getByRole('region', { name: 'Bans', exact: true });
  const operators = page.getByRole('region', { name: 'Operators', exact: true });

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav.getByRole('button', { name: 'Server', exact: true }).click();
  await phase.getByText('Stopped', { exact: true }).waitFor();
  await openServerSection(page, 'Players and properties');
  await rules.getByLabel('Random tick speed').waitFor();
  await main.getByRole('button', { name: 'Start', exact: true }).click();
  await phase.getByText('Running', { exact: true }).waitFor();

  await rules.getByLabel('Random tick speed').fill('10');
  await rules.getByRole('button', { name: 'Save game rules' }).click();
  await page.getByText('Game rules saved.').waitFor();
  await lines.getByText('console read: gamerule randomTickSpeed 10').waitFor();

  await bans.getByLabel('Player name').fill('steve');
  await bans.getByRole('button', { name: 'Look up' }).click();
  await bans.getByRole('button', { name: 'Ban', exact: true }).click();
  await page.getByText(/^Sent to the running server/).waitFor();
  await lines.getByText('console read: ban steve').waitFor();

  check(await operators.getByLabel('Permission level').isDisabled(), 'the level is the server’s own while it runs');
  check((await operators.getByLabel('Permission level').inputValue()) === '4', 'the server’s default level is offered');
  await operators.scrollIntoViewIfNeeded();
  await screenshot('server-admin-running');

  await main.getByRole('button', { name: 'Stop', exact: true }).click();
  await phase.getByText('Stopped', { exact: true }).waitFor();
});
