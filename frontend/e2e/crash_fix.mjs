// The crash view's remote analysis through a real crash: the stand-in game crashes after its
// start, the quick and the full analysis come from the test's fake backend, the player unticks
// one of the proposed fixes and applies the rest, and then undoes the batch. The effects are read
// on disk: RUVO_E2E_SETTINGS names the settings file, RUVO_E2E_NATIVES the natives folder the
// applied batch clears. The fake proposes, in this order: one more GB of memory, a switch to
// 1.19.4 (unticked here, so never applied) and clearing the natives of 1.20.1.
import { existsSync, readFileSync } from 'node:fs';
import { run } from './harness.mjs';
import { gameTime, launchRelease } from './launch_1_20_1.mjs';

// A loaded machine answers the undo list's reload late.
const listRefresh = 60_000;
const settingsFile = process.env.RUVO_E2E_SETTINGS;
const natives = process.env.RUVO_E2E_NATIVES;
const stored = () => JSON.parse(readFileSync(settingsFile, 'utf8'));

await run(async ({ page, screenshot, check }) => {
  check(!!settingsFile && !!natives, 'RUVO_E2E_SETTINGS and RUVO_E2E_NATIVES name the files to look at');
  const launchPanel = page.getByRole('region', { name: 'Launch', exact: true });
  const view = page.getByRole('region', { name: 'Crash analysis', exact: true });

  await launchRelease(page);
  await view.waitFor({ timeout: gameTime });
  check(/exit code 1\b/.test((await launchPanel.locator('.diagnosis .mono').textContent()) ?? ''), 'the game crashed after its start');
  const before = stored();
  check(before.selected_version === '1.20.1' && existsSync(natives), 'the crashed launch left its natives and choice');

  // The quick analysis: its cause, confidence and candidate causes.
  await view.getByRole('button', { name: 'Quick analysis' }).click();
  await view.getByRole('heading', { name: 'Possibly too little memory' }).waitFor();
  await view.getByText('Confidence 70 %').waitFor();
  await view.getByRole('list', { name: 'Possible causes' }).getByText('Heap exhausted').waitFor();

  // The full analysis replaces it, every proposed fix ticked.
  await view.getByRole('button', { name: 'Full analysis' }).click();
  await view.getByRole('heading', { name: 'The game ran out of memory' }).waitFor();
  await view.getByText('Give the game more memory and clear its natives.').waitFor();
  const fixes = view.getByRole('group', { name: 'Suggested fixes' });
  const memory = fixes.getByRole('checkbox', { name: 'Give the game 1 GB more memory' });
  const version = fixes.getByRole('checkbox', { name: 'Select Minecraft 1.19.4' });
  const clear = fixes.getByRole('checkbox', { name: /^Clear the launch caches of 1\.20\.1, natives included/ });
  for (const box of [memory, version, clear]) check(await box.isChecked(), 'every proposed fix starts ticked');
  await version.press('Space');
  check(!(await version.isChecked()), 'a fix can be unticked from the keyboard');
  await view.scrollIntoViewIfNeeded();
  await screenshot('crash-fix-analysed');

  await view.getByRole('button', { name: 'Apply 2 fixes' }).click();
  const applied = view.getByRole('region', { name: 'Applied fixes' });
  await applied.waitFor();
  const appliedText = (await applied.innerText()).replace(/\s+/g, ' ');
  check(/cannot be undone|can't be undone/.test(appliedText), `the cache warning is shown: ${appliedText}`);
  const after = stored();
  check(after.ram_gb === before.ram_gb + 1, `the memory went up by one GB: ${before.ram_gb} → ${after.ram_gb}`);
  check(after.selected_version === '1.20.1', `the unticked fix was not applied: ${after.selected_version}`);
  check(!existsSync(natives), 'the natives were cleared');
  check(await view.getByRole('button', { name: /^Apply/ }).isDisabled(), 'the same batch is not offered again');
  const recent = view.getByRole('region', { name: 'Recent fixes' });
  const undo = recent.getByRole('button', { name: /^Undo / });
  // The list reloads after the batch's answer; wait for it rather than read it at once.
  await undo.first().waitFor({ timeout: listRefresh });
  check((await undo.count()) === 1, 'the batch is listed for undo');
  await view.scrollIntoViewIfNeeded();
  await screenshot('crash-fix-applied');

  await undo.click();
  await view.getByRole('status').filter({ hasText: 'The fix was undone.' }).waitFor();
  check(stored().ram_gb === before.ram_gb, `the memory is back: ${stored().ram_gb}`);
  await recent.waitFor({ state: 'detached', timeout: listRefresh }).catch(() => {});
  check((await recent.count()) === 0, 'the undone batch left the list');
  await view.scrollIntoViewIfNeeded();
  await screenshot('crash-fix-undone');
});
