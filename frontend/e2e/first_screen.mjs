// The built page arrives with its first screen (the Play screen before any read answered), and
// the app takes those very elements over instead of building the screen again: the first frame
// needs no script, and nothing flashes or jumps when the script runs. A launcher with one account
// (Alex), every service unreachable.
import { run } from './harness.mjs';

// Before any script of the page: notes what the parser alone put on the page.
function noteParsedScreen() {
  document.addEventListener('readystatechange', () => {
    if (document.readyState !== 'interactive') return;
    const app = document.getElementById('app');
    globalThis.__parsed = {
      nav: document.getElementById('nav-play'),
      play: app?.querySelector('.play') ?? null,
      text: app?.textContent ?? '',
    };
  });
}

await run(
  async ({ page, check }) => {
    // The read answers are on the screen: the app runs.
    await page.getByText('Alex', { exact: true }).first().waitFor();
    const seen = await page.evaluate(() => {
      const parsed = globalThis.__parsed;
      return {
        parsed: parsed !== undefined,
        hadNav: !!parsed?.nav,
        text: parsed?.text ?? '',
        sameNav: !!parsed?.nav && parsed.nav.isConnected && document.getElementById('nav-play') === parsed.nav,
        samePlay: !!parsed?.play && parsed.play.isConnected,
      };
    });
    check(seen.parsed, 'the page was seen before its scripts ran');
    check(seen.hadNav, 'the built page holds the navigation before any script ran');
    for (const words of ['Version', 'No account', 'Sign in to play', 'Game directory']) {
      check(seen.text.includes(words), `the built page shows "${words}" before any script ran`);
    }
    check(seen.sameNav, 'the app kept the built navigation instead of building it again');
    check(seen.samePlay, 'the app kept the built Play screen instead of building it again');

    // The elements it took over answer as the app's own.
    const nav = (name) => page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name });
    await nav('Accounts').click();
    await page.getByRole('heading', { name: 'Accounts' }).waitFor();
    await nav('Play').click();
    await page.getByRole('heading', { name: 'Version' }).waitFor();
  },
  { initScript: noteParsedScreen },
);
