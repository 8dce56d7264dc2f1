// Adding an account through the sign-in window, against the loopback fakes of Microsoft's login,
// Xbox Live, XSTS and the Minecraft services. The test's window board answers the sign-in
// window's one-time address once the shell has opened it; this scenario then plays the window
// (headless_window.mjs). The fake's authorize page redirects to the desktop redirect address,
// which the window's handler cancels: the browser never leaves loopback.
//   1. Add account: the service is busy once (the retry countdown shows), then the profile lookup
//      fails once (resumable); "Continue sign-in" finishes it: the account is listed and active.
//   2. Add account, the tab is closed by hand: the screen shows the error, nothing is stored.
//   3. Add account, then Cancel: the shell closes the window's tab; the screen is back at rest.
// RUVO_E2E_WINDOW_BOARD: the board's address; RUVO_E2E_LOGIN_ORIGIN: the fake login's origin;
// RUVO_E2E_ACCOUNT: the name the fake signs in.
import { run } from './harness.mjs';
import { openWatchedWindow } from './headless_window.mjs';

const board = process.env.RUVO_E2E_WINDOW_BOARD;
const loginOrigin = process.env.RUVO_E2E_LOGIN_ORIGIN;
const accountName = process.env.RUVO_E2E_ACCOUNT ?? 'FakePlayer';
const desktopRedirect = 'https://login.live.com/oauth20_desktop.srf?';

// The sign-in window's address, once the shell has opened it (a busy machine may take a while).
async function signInWindowAddress() {
  const deadline = Date.now() + 60_000;
  while (Date.now() < deadline) {
    const answer = await fetch(board);
    if (answer.status === 200) return answer.text();
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('the sign-in window did not open');
}

async function openSignInWindow(browser) {
  return openWatchedWindow(browser, await signInWindowAddress(), { ignoreHTTPSErrors: true, viewport: { width: 520, height: 720 } });
}

// Every request of the window went to the fake, except the navigations its handler cancelled.
function checkStayedOnLoopback(window, check) {
  const cancelled = new Set(window.navigations.filter((n) => !n.allowed).map((n) => n.url.split('#')[0]));
  const strays = window.requests.filter((url) => !url.startsWith(loginOrigin + '/') && !cancelled.has(url));
  check(strays.length === 0, `the sign-in window made requests outside the fake: ${strays.join(', ')}`);
  check(window.popups === 0, 'the sign-in window opened no windows');
}

await run(
  async ({ page, screenshot, check, browser }) => {
    const nav = (name) => page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name });
    const addAccount = page.getByRole('button', { name: 'Add account' });
    const waiting = page.getByRole('status').getByText('Finish signing in in the Microsoft window…');
    const alert = page.getByRole('alert');

    await page.getByRole('heading', { name: 'Version' }).waitFor();
    await nav('Accounts').click();
    await page.getByText('No account yet. Add one to play.').waitFor();
    await screenshot('accounts-empty');

    // 1. The whole chain, with a rate limit on the way and a resumed completion, started from
    // the empty list's own button, which waits while the sign-in is under way.
    const firstAccount = page.getByRole('button', { name: 'Add the first account' });
    await firstAccount.click();
    await waiting.waitFor();
    check(await firstAccount.isDisabled(), 'the empty list offers no second sign-in meanwhile');
    await screenshot('accounts-signin');
    const first = await openSignInWindow(browser);
    await page.getByText(/The sign-in service is busy\. Trying again in \d+ s \(attempt 1 of 3\)\./).waitFor();
    await screenshot('accounts-signin-retry');
    check((await first.closed) === true, 'the shell closed the window once the redirect was caught');
    const asked = first.navigations.map((n) => `${n.allowed ? 'allow' : 'cancel'} ${n.url}`);
    check(asked.length === 2, `the handler decided two navigations: ${asked.join(' | ')}`);
    check(asked[0].startsWith(`allow ${loginOrigin}/oauth20_authorize.srf?client_id=`), `the authorize page loaded: ${asked[0]}`);
    check(asked[1].startsWith(`cancel ${desktopRedirect}code=`), `the redirect with the code was cancelled: ${asked[1]}`);
    checkStayedOnLoopback(first, check);

    const resume = page.getByRole('button', { name: 'Continue sign-in' });
    await resume.waitFor();
    check(/Profile fetch failed \(503 Service Unavailable\)/.test(await alert.innerText()), `the resumable failure is shown: ${await alert.innerText()}`);
    await resume.click();
    const account = page.locator('li', { hasText: accountName });
    await account.getByText('Active account').waitFor();
    check((await alert.count()) === 0, 'no error is left once signed in');
    check((await account.locator('.avatar').innerText()) === accountName.slice(0, 1).toUpperCase(), 'the avatar shows the initial');
    await screenshot('accounts-signed-in');

    // 2. The user closes the window before finishing.
    await addAccount.click();
    await waiting.waitFor();
    const second = await openSignInWindow(browser);
    await second.page.getByText('Sign in to your account').waitFor();
    await screenshot('accounts-signin-window-open');
    await second.page.screenshot({ path: `${process.argv[3]}/signin-window.png` });
    await second.page.close();
    check((await second.closed) === false, 'the tab was closed by hand');
    await alert.getByText('Sign-in window was closed').waitFor();
    check((await page.getByRole('button', { name: 'Continue sign-in' }).count()) === 0, 'a closed window cannot be resumed');
    checkStayedOnLoopback(second, check);

    // 3. Cancel from the launcher: the shell closes the window, and so its tab.
    await addAccount.click();
    await waiting.waitFor();
    const third = await openSignInWindow(browser);
    await third.page.getByText('Sign in to your account').waitFor();
    await page.getByRole('button', { name: 'Cancel' }).click();
    await addAccount.waitFor();
    check((await third.closed) === true, 'the shell closed the cancelled window');
    check((await alert.count()) === 0, 'a cancel shows no error');
    checkStayedOnLoopback(third, check);
    check((await page.locator('ul.accounts > li').count()) === 1, 'one account is listed');
  },
  // The fake login's host name leads to loopback; no other name leads anywhere.
  { launchArgs: ['--host-resolver-rules=MAP login.live.com 127.0.0.1, MAP * ~NOTFOUND, EXCLUDE 127.0.0.1', '--no-proxy-server'] },
);
