// The crash view's online analysis with the analysis service refusing: the stand-in game crashes
// after its start, and both analyses say in words that the service could not be reached, with a
// retry that asks again; the local diagnosis stays. No raw error text is on show.
import { run, visibleRawShapes } from './harness.mjs';
import { gameTime, launchRelease } from './launch_1_20_1.mjs';

await run(async ({ page, screenshot, check }) => {
  const view = page.getByRole('region', { name: 'Crash analysis', exact: true });
  const launchPanel = await launchRelease(page);
  await view.waitFor({ timeout: gameTime });
  check(/exit code 1\b/.test((await launchPanel.locator('.diagnosis .mono').textContent()) ?? ''), 'the game crashed after its start');

  const unreachable = view.getByRole('alert').filter({ hasText: 'The crash analysis service could not be reached.' });
  const answered = (command) => page.waitForResponse((response) => response.url().endsWith(`/__ruvo/ipc/${command}`));
  for (const [kind, command] of [['Quick analysis', 'analyze_crash_logs_qiv'], ['Full analysis', 'analyze_crash_logs']]) {
    let answer = answered(command);
    await view.getByRole('button', { name: kind }).click();
    await answer;
    await unreachable.waitFor();
    // The retry asks the core again, and the same words come back.
    answer = answered(command);
    await unreachable.getByRole('button', { name: 'Try again' }).click();
    await answer;
    await unreachable.waitFor();
  }
  const raw = await visibleRawShapes(page);
  check(raw.length === 0, `raw error text is shown: ${raw.join(' | ')}`);
  await view.scrollIntoViewIfNeeded();
  await screenshot('crash-fix-unreachable');
});
