// Drives the launcher's page in headless Chromium (Debian's, through playwright-core). A scenario
// gets the page, a screenshot function and `check`; any failed check or error ends the run with
// exit code 1 and the reason on standard error. Every request the page makes is recorded: one
// that leaves the page's own origin fails the run. After the scenario the page's policy is held
// against the scripts it loaded (policy.mjs).
//   node e2e/<scenario>.mjs <page address with ticket> <screenshot folder>
// RUVO_E2E_DIST names the built front end whose scripts the policy must list.
// `options.launchArgs` adds Chromium switches. The scenario also gets the browser, for windows of
// outside pages (headless_window.mjs): those live in browser contexts of their own, so their
// requests are not the app page's and are held to account by their scenario, not here.
import { chromium } from 'playwright-core';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { checkScriptPolicy, recordPolicyInputs } from './policy.mjs';

export function check(condition, message) {
  if (!condition) throw new Error(`check failed: ${message}`);
}

export async function run(scenario, options = {}) {
  const [address, shots] = process.argv.slice(2);
  if (!address || !shots) {
    console.error('usage: node e2e/<scenario>.mjs <address> <screenshot folder>');
    process.exit(2);
  }
  mkdirSync(shots, { recursive: true });
  const origin = new URL(address).origin;
  const browser = await chromium.launch({
    executablePath: process.env.RUVO_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', ...(options.launchArgs ?? [])],
  });
  const foreign = [];
  const consoleErrors = [];
  let code = 0;
  let page = null;
  try {
    const context = await browser.newContext({ viewport: { width: 1100, height: 700 } });
    page = await context.newPage();
    // Generous: a busy machine answers late, and only a fault should run into it.
    page.setDefaultTimeout(60_000);
    page.on('request', (request) => {
      const url = request.url();
      if (!url.startsWith(origin + '/') && !url.startsWith('data:')) foreign.push(url);
    });
    page.on('console', (message) => {
      // A refused command is a 400 answer, which the browser also logs; the page shows those itself.
      if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) consoleErrors.push(message.text());
    });
    page.on('pageerror', (error) => consoleErrors.push(String(error)));
    const loaded = recordPolicyInputs(page);
    await page.goto(address);
    const screenshot = (name) => page.screenshot({ path: join(shots, `${name}.png`) });
    await scenario({ page, screenshot, check, browser });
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
