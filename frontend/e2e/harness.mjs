// Drives the launcher's page in headless Chromium (Debian's, through playwright-core). A scenario
// gets the page, a screenshot function and `check`; any failed check or error ends the run with
// exit code 1 and the reason on standard error. Every request the page makes is recorded: one
// that leaves the page's own origin fails the run. After the scenario the page's policy is held
// against the scripts it loaded (policy.mjs).
//   node e2e/<scenario>.mjs <page address with ticket> <screenshot folder>
// RUVO_E2E_DIST names the built front end whose scripts the policy must list. The page opens in a
// browser context of its own in the run's shared browser when RUVO_E2E_BROWSER_FILE names one
// (browser_server.mjs), else in a browser started for this scenario.
// `options.launchArgs` adds Chromium switches (such a scenario always starts its own browser);
// `options.initScript` runs in the page before its own scripts; `options.prepareContext` gets the
// browser context before the page opens (to route requests, say); `options.beforeLoad(page)` runs
// before the page is opened (routes that hold a request back); `options.allowedOrigins` names
// origins besides the page's own that its requests may reach (the loopback video proxy), or
// patterns of the addresses it may reach where the port is the launcher's choice;
// `options.expectedConsoleErrors` are patterns of the browser's own reports the scenario provokes
// (a WebSocket to a service that refuses). The scenario also gets the browser
// (and `shared`, whether it is the run's shared one), for windows of
// outside pages (headless_window.mjs): those live in browser contexts of their own, so their
// requests are not the app page's and are held to account by their scenario, not here.
import { chromium } from 'playwright-core';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { checkScriptPolicy, recordPolicyInputs } from './policy.mjs';
import { browserArgs, browserPath, sharedBrowserEndpoint } from './browser_server.mjs';

export function check(condition, message) {
  if (!condition) throw new Error(`check failed: ${message}`);
}

// { browser, shared }: the run's shared browser when there is one and the scenario needs no
// switches of its own, else one started here.
async function openBrowser(launchArgs) {
  const endpoint = launchArgs.length === 0 ? sharedBrowserEndpoint() : null;
  if (endpoint) {
    try {
      return { browser: await chromium.connect(endpoint, { timeout: 60_000 }), shared: true };
    } catch (error) {
      console.error(`the shared browser did not answer, starting one: ${error.message}`);
    }
  }
  const browser = await chromium.launch({ executablePath: browserPath, args: [...browserArgs, ...launchArgs] });
  return { browser, shared: false };
}

export async function run(scenario, options = {}) {
  const [address, shots] = process.argv.slice(2);
  if (!address || !shots) {
    console.error('usage: node e2e/<scenario>.mjs <address> <screenshot folder>');
    process.exit(2);
  }
  mkdirSync(shots, { recursive: true });
  const origin = new URL(address).origin;
  const { browser, shared } = await openBrowser(options.launchArgs ?? []);
  const foreign = [];
  const consoleErrors = [];
  let code = 0;
  let page = null;
  try {
    const context = await browser.newContext({ viewport: { width: 1100, height: 700 } });
    if (options.initScript) await context.addInitScript(options.initScript);
    if (options.prepareContext) await options.prepareContext(context);
    page = await context.newPage();
    // Generous: a busy machine answers late, and only a fault should run into it.
    page.setDefaultTimeout(60_000);
    page.on('request', (request) => {
      const url = request.url();
      const allowed = [origin, ...(options.allowedOrigins ?? [])].some((known) =>
        known instanceof RegExp ? known.test(url) : url.startsWith(known + '/'),
      );
      if (!allowed && !url.startsWith('data:')) foreign.push(url);
    });
    page.on('console', (message) => {
      // A refused command is a 400 answer, which the browser also logs; the page shows those itself.
      const expected = (options.expectedConsoleErrors ?? []).some((pattern) => pattern.test(message.text()));
      if (message.type() === 'error' && !message.text().startsWith('Failed to load resource') && !expected) consoleErrors.push(message.text());
    });
    page.on('pageerror', (error) => consoleErrors.push(String(error)));
    const loaded = recordPolicyInputs(page);
    if (options.beforeLoad) await options.beforeLoad(page);
    await page.goto(address);
    const screenshot = (name) => page.screenshot({ path: join(shots, `${name}.png`) });
    await scenario({ page, screenshot, check, browser, shared });
    check(foreign.length === 0, `the page made requests outside its origin: ${foreign.join(', ')}`);
    await checkScriptPolicy({ page, loaded, origin, dist: process.env.RUVO_E2E_DIST, check });
    check(consoleErrors.length === 0, `the page logged errors: ${consoleErrors.join(' | ')}`);
  } catch (error) {
    console.error(error instanceof Error ? error.stack ?? error.message : String(error));
    // What the page showed when it went wrong: a wait that ran out says little on its own.
    const shown = await page?.locator('body').innerText({ timeout: 5_000 }).catch(() => null);
    if (shown) console.error(`the page showed:\n${shown.slice(0, 4000)}`);
    code = 1;
  } finally {
    await browser.close();
  }
  process.exit(code);
}

// Error text shapes no player should read: a system error number, an address with a port, the
// HTTP client's own wording.
export const rawErrorShapes = [/os error \d+/, /https?:\/\/[^ ]+:\d+/, /Request to /];

// The page's visible text that has a raw error shape, line by line. Text folded away in a closed
// <details> (other than its summary) and hidden elements do not count.
export async function visibleRawShapes(page) {
  const lines = await page.evaluate(() => {
    const found = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const element = node.parentElement;
      if (!element || !node.textContent?.trim()) continue;
      const folded = element.closest('details:not([open])');
      if (folded && !element.closest('summary')) continue;
      if (!element.checkVisibility({ visibilityProperty: true, opacityProperty: false })) continue;
      found.push(node.textContent.trim());
    }
    return found;
  });
  return lines.filter((line) => rawErrorShapes.some((shape) => shape.test(line)));
}

// Opens a watched window (headless_window.mjs's `open`) that also tells the shell when a page it
// allowed could not be loaded, as a web view reports a failed load. A navigation the window's
// handler cancelled fails as aborted and is no load failure.
export async function openWindowReportingLoadFailures(open, browser, address, contextOptions = {}) {
  const backend = new URL(address).origin;
  const originalFetch = globalThis.fetch;
  const originalNewContext = browser.newContext.bind(browser);
  let secret = null;
  const report = (reason) =>
    originalFetch(`${backend}/__ruvo/window/load-failed`, { method: 'POST', body: reason, headers: { 'X-Ruvo-Window': secret } }).catch(
      () => {},
    );
  globalThis.fetch = async (target, init) => {
    const answer = await originalFetch(target, init);
    if (String(target) === address) secret = answer.headers.get('x-ruvo-window');
    return answer;
  };
  browser.newContext = async (options) => {
    const context = await originalNewContext(options);
    context.on('requestfailed', (request) => {
      const reason = request.failure()?.errorText ?? '';
      if (request.isNavigationRequest() && reason !== 'net::ERR_ABORTED') void report(reason);
    });
    return context;
  };
  try {
    return await open(browser, address, contextOptions);
  } finally {
    globalThis.fetch = originalFetch;
    browser.newContext = originalNewContext;
  }
}

// Drops a file from disk on the page's window, as a file manager would.
export async function dropFile(page, path, name, type = 'application/zip') {
  const { readFileSync } = await import('node:fs');
  const transfer = await page.evaluateHandle(
    ({ bytes, name, type }) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], name, { type }));
      return data;
    },
    { bytes: [...readFileSync(path)], name, type },
  );
  await page.dispatchEvent('main', 'dragover', { dataTransfer: transfer });
  await page.dispatchEvent('main', 'drop', { dataTransfer: transfer });
}

// Whether a message sits beside its field: its top at most `gap` pixels below the field's bottom
// (or beside it on the same row).
export async function isBeside(field, message, gap = 60) {
  const [a, b] = await Promise.all([field.boundingBox(), message.boundingBox()]);
  return !!a && !!b && b.y >= a.y - 4 && b.y - (a.y + a.height) <= gap;
}
