// Adding an account while Microsoft's sign-in page cannot be reached (no name resolves). The
// sign-in window's page fails to load; the Accounts screen stops waiting, says why in words and
// offers a retry, which opens a new window that fails the same way.
// RUVO_E2E_WINDOW_BOARD: the address that answers the sign-in window's one-time address.
import { openWindowReportingLoadFailures, run, visibleRawShapes } from './harness.mjs';
import { openWatchedWindow } from './headless_window.mjs';

const board = process.env.RUVO_E2E_WINDOW_BOARD;

async function signInWindowAddress() {
  for (let tries = 0; tries < 400; tries++) {
    const answer = await fetch(board);
    if (answer.status === 200) return answer.text();
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('the sign-in window did not open');
}

await run(
  async ({ page, screenshot, check, browser }) => {
    const nav = (name) => page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name });
    const waiting = page.getByText('Finish signing in in the Microsoft window…');
    const unreachable = page.getByRole('alert').getByText('The server could not be reached. Check the internet connection and try again.');

    await page.getByRole('heading', { name: 'Version' }).waitFor();
    await nav('Accounts').click();
    await page.getByRole('button', { name: 'Add account' }).click();
    await waiting.waitFor();

    for (const attempt of [1, 2]) {
      const window = await openWindowReportingLoadFailures(openWatchedWindow, browser, await signInWindowAddress(), {
        ignoreHTTPSErrors: true,
      });
      await unreachable.waitFor();
      check((await waiting.count()) === 0, `attempt ${attempt}: the screen stopped waiting`);
      check((await window.closed) === true, `attempt ${attempt}: the shell closed the window whose page failed`);
      const raw = await visibleRawShapes(page);
      check(raw.length === 0, `attempt ${attempt}: no raw error text: ${raw.join(' | ')}`);
      const details = page.getByRole('alert').locator('details');
      await details.locator('summary').click();
      const text = await details.locator('pre').innerText();
      check(text.startsWith('The sign-in page could not be loaded: '), `attempt ${attempt}: the reason is under Details: ${text}`);
      if (attempt === 1) {
        await screenshot('accounts-signin-offline');
        await page.getByRole('alert').getByRole('button', { name: 'Try again' }).click();
        await waiting.waitFor();
      }
    }
    check((await page.locator('ul.accounts > li').count()) === 0, 'no account was stored');
  },
  { launchArgs: ['--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1', '--no-proxy-server'] },
);
