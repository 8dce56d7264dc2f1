// Every screen of the launcher's page against a launcher in a test home that holds two accounts:
// switch and remove an account, add and select a game directory, change and save a setting, and
// see a refused value's error at its field.
import { run } from './harness.mjs';

await run(async ({ page, screenshot, check }) => {
  const nav = (name) => page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name });

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await page.getByText('Alex', { exact: true }).first().waitFor();
  await screenshot('play');

  // Accounts: Alex is active; switch to Steve, then remove Alex after confirming.
  await nav('Accounts').click();
  await page.getByRole('heading', { name: 'Accounts' }).waitFor();
  await page.getByRole('button', { name: 'Use Steve' }).click();
  await page.getByRole('button', { name: 'Use Alex' }).waitFor();
  await screenshot('accounts');
  await page.getByRole('button', { name: 'Remove Alex' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Remove' }).click();
  await page.getByRole('button', { name: 'Remove Alex' }).waitFor({ state: 'detached' });
  check((await page.getByText('Active account').count()) === 1, 'Steve stays the active account');

  // Game directories: add one by its path and select it.
  await nav('Game directories').click();
  await page.getByLabel('Name', { exact: true }).fill('Modded');
  await page.getByLabel('Folder', { exact: true }).fill(process.env.RUVO_E2E_GAME_DIR ?? '/tmp/ruvo-e2e-modded');
  await page.getByRole('button', { name: 'Add', exact: true }).click();
  await page.getByRole('button', { name: 'Use Modded' }).click();
  // The old directory carried the tag until now: wait for it on the new one.
  await page.locator('li', { hasText: 'Modded' }).getByText('In use').waitFor();
  check((await page.getByText('In use').count()) === 1, 'one directory is in use');
  await screenshot('game-directories');

  // Settings: a refused value shows at its field; a good one is saved.
  await nav('Settings').click();
  await page.getByRole('heading', { name: 'Settings' }).waitFor();
  const memory = page.getByLabel('Memory in GB');
  await memory.fill('0');
  await page.getByRole('button', { name: 'Save' }).click();
  await page.getByText('Memory must be a whole number of GB, at least 1.').waitFor();
  await memory.fill('3');
  await page.getByLabel('Minimise the launcher when the game starts').check();
  await page.getByRole('button', { name: 'Save' }).click();
  await page.getByRole('status').getByText('Saved').waitFor();
  await screenshot('settings');

  await nav('Maintenance').click();
  await page.getByRole('heading', { name: 'Maintenance' }).waitFor();
  await screenshot('maintenance');

  // Keyboard: the navigation moves with the arrow keys and shows its focus.
  await nav('Maintenance').focus();
  await page.keyboard.press('ArrowUp');
  await page.getByRole('heading', { name: 'Settings' }).waitFor();
});
