// The Play screen through real launches, one step a run (RUVO_E2E_LAUNCH), each on a fresh page of
// the same launcher; the test that runs it sets up the stand-in game's behaviour for the step.
//   exit          pick 1.20.1, press Play: the stage bar moves, the log fills, the game runs and closes
//   crash         the game crashes after its start: the diagnosis and its action, which is then run
//   failed-start  the game ends at once: the refused start's diagnosis
//   cancel        Cancel while preparing; waits for the file RUVO_E2E_SIGNAL names before cancelling
import { existsSync } from 'node:fs';
import { setTimeout as pause } from 'node:timers/promises';
import { run } from './harness.mjs';

const step = process.env.RUVO_E2E_LAUNCH ?? 'exit';
// A launch on a busy machine: every file from the fakes, then a JVM start.
const gameTime = 180_000;

// Records every stage label and every log line count the page shows while it prepares, so stages
// that last a moment only are seen too.
function watchPreparation() {
  const seen = { stages: [], linesWhilePreparing: 0 };
  globalThis.__launchSeen = seen;
  const look = () => {
    if (!document.querySelector('[role="progressbar"]')) return;
    const label = [...document.querySelectorAll('.launch span')].map((span) => span.textContent ?? '').find((text) => /^Step \d of 7/.test(text));
    const index = label ? Number(/^Step (\d)/.exec(label)[1]) : 0;
    if (index > 0 && seen.stages.at(-1) !== index) seen.stages.push(index);
    const lines = Number((document.querySelector('.log .lines')?.textContent ?? '0').replace(/\D/g, ''));
    seen.linesWhilePreparing = Math.max(seen.linesWhilePreparing, lines);
  };
  new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
}

await run(async ({ page, screenshot, check }) => {
  const launchPanel = page.getByRole('region', { name: 'Launch', exact: true });
  const play = launchPanel.getByRole('button', { name: 'Play', exact: true });
  const logPanel = page.getByRole('region', { name: 'Launch log', exact: true });
  // Waits for `wanted` in the launch panel; an end the step did not expect fails at once, with the
  // page's own words.
  const awaitState = async (wanted) => {
    const unexpected = launchPanel.locator('[role="alert"]').or(launchPanel.getByText('The start was cancelled.'));
    await wanted.or(unexpected).first().waitFor({ timeout: gameTime });
    if (!(await wanted.first().isVisible())) {
      check(false, `the launch ended otherwise: ${(await launchPanel.innerText()).replace(/\s+/g, ' ')}`);
    }
  };

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await page.getByText('Tester', { exact: true }).first().waitFor();
  await page.getByRole('option', { name: /1\.20\.1/ }).click();
  await page.locator('[role="option"][aria-selected="true"]', { hasText: '1.20.1' }).waitFor();
  await page.evaluate(watchPreparation);
  await play.click();

  if (step === 'exit') {
    await awaitState(launchPanel.getByRole('progressbar', { name: 'Launch progress' }));
    await screenshot('launch-preparing');
    await awaitState(launchPanel.getByText('Minecraft is running.'));
    await logPanel.getByText(/\[fake-game\] started with \d+ arguments/).waitFor();
    await screenshot('launch-running');
    const seen = await page.evaluate(() => globalThis.__launchSeen);
    check(seen.stages.every((index, at) => at === 0 || index > seen.stages[at - 1]), `the stages only move forward: ${seen.stages}`);
    check(seen.stages.length >= 3 && seen.stages.at(-1) === 7, `the stage bar went through the stages to the last: ${seen.stages}`);
    check(seen.linesWhilePreparing > 0, 'the log filled while the launch was prepared');

    await awaitState(launchPanel.getByText('Minecraft has closed.'));
    await logPanel.getByText('[fake-game] exiting with code 0').waitFor();
    await page.getByLabel('Search the log').fill('fake-game');
    const count = await logPanel.getByText(/^\d+ of \d+$/).textContent();
    check(Number(count.split(' of ')[1]) >= 4, `the game's own lines are in the log: ${count}`);
    check(await play.isEnabled(), 'Play is offered again');
    await screenshot('launch-exited');
  } else if (step === 'crash') {
    const diagnosis = launchPanel.locator('.diagnosis');
    await diagnosis.waitFor({ timeout: gameTime });
    await diagnosis.getByRole('heading', { name: 'Corrupted native libraries' }).waitFor();
    await diagnosis.getByText(/natives folder is incomplete or corrupted/).waitFor();
    // A crash of a game that had started, not a refused start.
    const message = (await diagnosis.locator('.mono').textContent()) ?? '';
    check(/exit code 1\b/.test(message) && !message.startsWith('Java exited during Minecraft startup'), `the crash's own message: ${message}`);
    await screenshot('launch-crashed');
    await diagnosis.getByRole('button', { name: 'Clear the natives cache' }).click();
    // The natives of the launch that crashed were there to clear.
    const note = launchPanel.getByRole('status');
    await note.waitFor();
    const said = (await note.textContent())?.trim() ?? '';
    check(said === 'Cleared the natives cache of 1.20.1.', `the natives were cleared: ${said}`);
    await screenshot('launch-crash-action');
  } else if (step === 'failed-start') {
    const diagnosis = launchPanel.locator('.diagnosis');
    await diagnosis.waitFor({ timeout: gameTime });
    await diagnosis.getByText(/^Java exited during Minecraft startup \(exit code: 3\)\./).waitFor();
    const title = (await diagnosis.getByRole('heading').textContent())?.trim() ?? '';
    check(title !== '', 'the refused start has a diagnosis title');
    check((await launchPanel.getByText('Minecraft is running.').count()) === 0, 'the game is not shown as running');
    check(await play.isEnabled(), 'Play is offered again');
    await screenshot('launch-failed-start');
  } else if (step === 'cancel') {
    const cancel = launchPanel.getByRole('button', { name: 'Cancel', exact: true });
    await cancel.waitFor();
    await launchPanel.getByText(/^Step 1 of 7/).waitFor();
    const signal = process.env.RUVO_E2E_SIGNAL;
    check(!!signal, 'RUVO_E2E_SIGNAL names the file to wait for');
    for (let waited = 0; !existsSync(signal); waited += 50) {
      check(waited < gameTime, 'the signal to cancel came');
      await pause(50);
    }
    await cancel.click();
    await awaitState(launchPanel.getByText('The start was cancelled.'));
    check((await launchPanel.locator('.diagnosis').count()) === 0, 'a cancel is no failure');
    check((await launchPanel.getByText('Minecraft is running.').count()) === 0, 'no game is shown as running');
    await screenshot('launch-cancelled');
  } else {
    check(false, `unknown step ${step}`);
  }
});
