// The Server screen's Players and settings panel against a launcher whose home holds an installed,
// stopped local server and whose profile service is a fake that knows "Steve": a refused value
// shown at its field, a save read back after a reload, a player looked up, added and removed
// behind the confirmation, a game rule changed, an operator whose stored level is outside 1–4
// removed, and the profile service's failure shown with its status; a screenshot at each step.
import { openServerSection } from './server_section.mjs';
import { run } from './harness.mjs';

await run(async ({ page, screenshot, check }) => {
  const nav = page.getByRole('navigation', { name: 'Main' });
  const properties = page.getByRole('form', { name: 'Server properties' });
  const rules = page.getByRole('form', { name: 'Game rules' });
  const whitelist = page.getByRole('region', { name: 'Whitelist', exact: true });
  const openServer = async () => {
    await page.getByRole('heading', { name: 'Version' }).waitFor();
    await nav.getByRole('button', { name: 'Server', exact: true }).click();
    await openServerSection(page, 'Players and properties');
    await properties.getByLabel('Player limit').waitFor();
  };
  await openServer();
  await screenshot('server-admin-read');

  // A value out of its bounds: the core's refusal under that field, nothing saved.
  await properties.getByLabel('Player limit').fill('101');
  await properties.getByRole('button', { name: 'Save properties' }).click();
  const refusal = page.locator('#property-max-players-error').getByText('Invalid value for Player limit.');
  await refusal.waitFor();
  await refusal.scrollIntoViewIfNeeded();
  await screenshot('server-admin-refused');

  await properties.getByLabel('Player limit').fill('12');
  await properties.getByLabel('Difficulty').selectOption('hard');
  await properties.getByRole('button', { name: 'Save properties' }).click();
  await page.getByText('Settings saved.').waitFor();
  check((await page.locator('#property-max-players-error').count()) === 0, 'the refusal went with the save');

  // The player as the profile service spells it, then gone again after the confirmation.
  await whitelist.getByLabel('Player name').fill('steve');
  await whitelist.getByRole('button', { name: 'Look up' }).click();
  await whitelist.getByRole('group', { name: 'Player found' }).getByText('Steve', { exact: true }).waitFor();
  await whitelist.getByRole('button', { name: 'Add to the whitelist' }).click();
  const listed = whitelist.getByRole('list', { name: 'Whitelist entries' });
  await listed.getByText('Steve', { exact: true }).waitFor();
  await whitelist.scrollIntoViewIfNeeded();
  await screenshot('server-admin-added');
  await listed.getByRole('button', { name: 'Remove Steve' }).click();
  await whitelist.getByRole('alertdialog').getByRole('button', { name: 'Remove' }).click();
  await whitelist.getByText('Nobody yet.').waitFor();

  await rules.getByLabel('Keep inventory on death').check();
  await rules.getByRole('button', { name: 'Save game rules' }).click();
  await page.getByText('Game rules saved.').waitFor();
  await rules.getByLabel('Keep inventory on death').scrollIntoViewIfNeeded();
  await screenshot('server-admin-rules');

  // Read back from the core after a reload.
  await page.reload();
  await openServer();
  check((await properties.getByLabel('Player limit').inputValue()) === '12', 'the saved limit is read back');
  check((await properties.getByLabel('Difficulty').inputValue()) === 'hard', 'the saved difficulty is read back');
  check(await rules.getByLabel('Keep inventory on death').isChecked(), 'the saved rule is read back');
  await screenshot('server-admin-saved');

  // ops.json holds Alex at level 0, which the page never offers: the removal goes through.
  const operators = page.getByRole('region', { name: 'Operators', exact: true });
  const operatorEntries = operators.getByRole('list', { name: 'Operators entries' });
  await operatorEntries.getByText('Alex', { exact: true }).waitFor();
  await operatorEntries.getByRole('button', { name: 'Remove Alex' }).click();
  await operators.getByRole('alertdialog').getByRole('button', { name: 'Remove' }).click();
  await operators.getByText('Nobody yet.').waitFor();

  // The profile service answers 500: said with its standard phrase beside the whitelist.
  await whitelist.getByLabel('Player name').fill('Broken');
  await whitelist.getByRole('button', { name: 'Look up' }).click();
  await whitelist.getByRole('alert').getByText('Download provider returned an error: 500 Internal Server Error').waitFor();
  await operators.scrollIntoViewIfNeeded();
  await screenshot('server-admin-operator-removed');
});
