// Acts as the web view of a headless-shell window that watches its own pages (a window of
// outside pages, such as the sign-in window; the protocol is in
// src/shell/headless/window_driver.hpp). The window gets a tab in a private browser context of
// its own. Every document request of the tab, the first and each server redirect's hop, waits at
// the DevTools Fetch stage until the window's handler has decided: allowed ones go on, cancelled
// ones fail before anything is sent. Closing the tab is the window's close request; when the
// shell ends the window, the tab is closed.
//
// Not asked (a web view would ask): same-document navigations (fragments, history API), which
// send nothing. New-window requests are dropped as in the shell: the popup is closed at once and
// counted in `popups`.
//
//   const window = await openWatchedWindow(browser, address, { ignoreHTTPSErrors: true });
//   await window.closed;   // true when the shell closed it, false when the tab was closed here

const statePollMs = 100;

export async function openWatchedWindow(browser, address, contextOptions = {}) {
  const backend = new URL(address).origin;
  const handshake = await fetch(address, { redirect: 'manual' });
  const secret = handshake.headers.get('x-ruvo-window');
  if (handshake.status !== 302 || !secret) throw new Error(`the window address answered ${handshake.status}`);
  const first = new URL(handshake.headers.get('location'), address).href;
  const ask = (method, action, body) =>
    fetch(`${backend}/__ruvo/window/${action}`, { method, body, headers: { 'X-Ruvo-Window': secret } });

  const context = await browser.newContext(contextOptions);
  const page = await context.newPage();
  const window = { page, context, navigations: [], requests: [], popups: 0, closedByShell: false, closed: null };
  context.on('page', (other) => {
    if (other === page) return;
    window.popups++;
    void other.close().catch(() => {});
  });
  context.on('request', (request) => window.requests.push(request.url()));

  const cdp = await context.newCDPSession(page);
  cdp.on('Fetch.requestPaused', async ({ requestId, request }) => {
    const url = request.url + (request.urlFragment ?? '');
    let allowed = false;
    try {
      allowed = (await (await ask('POST', 'navigation', url)).text()) === 'allow';
    } catch {
      // The shell is gone: nothing more loads.
    }
    window.navigations.push({ url, allowed });
    const decided = allowed
      ? cdp.send('Fetch.continueRequest', { requestId })
      : cdp.send('Fetch.failRequest', { requestId, errorReason: 'Aborted' });
    await decided.catch(() => {});
  });
  await cdp.send('Fetch.enable', { patterns: [{ urlPattern: '*', resourceType: 'Document', requestStage: 'Request' }] });

  window.closed = watchUntilClosed(window, ask);
  void page.goto(first).catch(() => {});  // a cancelled first page leaves the tab blank
  return window;
}

function watchUntilClosed(window, ask) {
  return new Promise((resolve) => {
    let polling = false;
    const timer = setInterval(async () => {
      if (polling || window.page.isClosed()) return;
      polling = true;
      const state = await ask('GET', 'state')
        .then((answer) => answer.text())
        .catch(() => 'closed');
      polling = false;
      if (state === 'closed' && !window.page.isClosed()) {
        window.closedByShell = true;
        await window.page.close().catch(() => {});
      }
    }, statePollMs);
    window.page.on('close', async () => {
      clearInterval(timer);
      if (!window.closedByShell) await ask('POST', 'close').catch(() => {});
      await window.context.close().catch(() => {});
      resolve(window.closedByShell);
    });
  });
}
