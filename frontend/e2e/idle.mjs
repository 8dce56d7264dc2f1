// An idle window sleeps: once the launcher's window loses focus, its page runs no animation frame,
// no timer and no CSS animation for five seconds; its scene moves again when the window is focused,
// and not at all when the system asks for reduced motion.
import { run } from './harness.mjs';

const quiet = 5_000;

// Counts the callbacks the page's own scripts get from the three schedulers.
function countCallbacks() {
  const counts = { frames: 0, timeouts: 0, intervals: 0 };
  window.__ruvoCallbacks = counts;
  const counted = (kind, callback) =>
    typeof callback === 'function'
      ? (...args) => {
          counts[kind] += 1;
          return callback(...args);
        }
      : callback;
  const { requestAnimationFrame: frame, setTimeout: timeout, setInterval: interval } = window;
  window.requestAnimationFrame = (callback) => frame.call(window, counted('frames', callback));
  window.setTimeout = (callback, ...rest) => timeout.call(window, counted('timeouts', callback), ...rest);
  window.setInterval = (callback, ...rest) => interval.call(window, counted('intervals', callback), ...rest);
}

const running = (page) =>
  page.evaluate(() => document.getAnimations().filter((animation) => animation.playState === 'running').length);
const callbacks = (page) => page.evaluate(() => ({ ...window.__ruvoCallbacks }));

async function motionIs(page, wanted) {
  await page.locator(`.background[data-motion="${wanted}"]`).waitFor({ state: 'attached' });
}

// The moving scene takes its next step.
async function steps(page) {
  const { intervals } = await callbacks(page);
  await page.waitForFunction((seen) => window.__ruvoCallbacks.intervals > seen, intervals, { polling: 100 });
}

await run(
  async ({ page, check }) => {
    await page.getByRole('heading', { name: 'Version' }).waitFor();
    await page.locator('.background[data-scene="animated"]').waitFor({ state: 'attached' });
    await motionIs(page, 'moving');
    await steps(page);

    // Focus goes to another window: the launcher's page is no longer told it has it.
    const session = await page.context().newCDPSession(page);
    await session.send('Emulation.setFocusEmulationEnabled', { enabled: false });
    const other = await page.context().newPage();
    await other.bringToFront();
    await motionIs(page, 'still');
    await page.waitForFunction(() => document.getAnimations().every((animation) => animation.playState !== 'running'));
    const before = await callbacks(page);
    await page.waitForTimeout(quiet);
    const after = await callbacks(page);
    check(JSON.stringify(after) === JSON.stringify(before),
      `the unfocused page ran callbacks for ${quiet} ms: from ${JSON.stringify(before)} to ${JSON.stringify(after)}`);
    check((await running(page)) === 0, 'no animation runs in the unfocused page');

    await page.bringToFront();
    await motionIs(page, 'moving');
    await steps(page);

    await page.emulateMedia({ reducedMotion: 'reduce' });
    await motionIs(page, 'still');
    check((await running(page)) === 0, 'reduced motion stills the scene');
    await other.close();
  },
  { initScript: countCallbacks },
);
