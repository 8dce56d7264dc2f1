// Walks every screen of the page in one state of the launcher (RUVO_E2E_WALK, set up by the test
// that runs it): empty (a fresh home), busy (no command's answer reaches the page until every
// screen is pictured), error (every service unreachable) or filled (accounts, a chosen version and
// modpack, the catalogue served). Each screen is pictured as walk-<state>-<screen>.png once its
// commands have answered (busy: once it says what it is waiting for). The run fails when any
// screen showed raw error text at any time, naming every screen and the text, not only the first.
import { rawErrorShapes, run, visibleRawShapes } from './harness.mjs';

const state = process.env.RUVO_E2E_WALK ?? 'empty';
const settleLimitMs = 30_000;

// What each screen says while its commands have not answered; Maintenance reads nothing on its
// own, so its update check is started and held.
const busyLines = {
  Play: 'Loading the version list…',
  Accounts: 'Reading the accounts…',
  Mods: 'Reading the modpacks…',
  'Resource packs': 'Reading the resource packs…',
  Shaders: 'Reading the shader packs…',
  Datapacks: 'Looking for worlds…',
  Skins: 'Loading…',
  Server: 'Reading the server…',
  Friends: 'Reading the voice state…',
  'Game directories': 'Reading the game directories…',
  Settings: 'Reading the settings…',
  Maintenance: 'Checking…',
};
// An empty list claimed before it was read.
const emptyClaim = /\bNo\b[^.]*\byet\b/;

// Runs in the page before its scripts: every command is sent at once, but its answer is handed
// to the page only on `__walkHeld.release()`.
function holdCommandAnswers() {
  const send = window.fetch.bind(window);
  let release = () => {};
  const released = new Promise((done) => (release = done));
  window.__walkHeld = { release: () => release() };
  window.fetch = (target, init) => {
    const answer = send(target, init);
    const url = target instanceof Request ? target.url : String(target);
    return url.includes('/__ruvo/ipc/') ? released.then(() => answer) : answer;
  };
}

// Screens mended on this branch; any other screen's finding is reported as the other branch's.
const ownScreens = new Set(['Play', 'Accounts']);

// Raw error text added to the page at any time, with the screen it appeared on.
function watchRawText(sources) {
  const shapes = sources.map((source) => new RegExp(source));
  const found = [];
  globalThis.__walkRaw = found;
  const screen = () => (document.querySelector('nav [aria-current="page"]')?.textContent ?? '?').replace(/^\W+/, '').trim();
  // The node's text without what a closed <details> folds away.
  const shownText = (node) => {
    const parts = [];
    const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
    for (let text = node.nodeType === Node.TEXT_NODE ? node : walker.nextNode(); text; text = walker.nextNode()) {
      const folded = text.parentElement?.closest('details:not([open])');
      if (!folded || text.parentElement?.closest('summary')) parts.push(text.textContent ?? '');
      if (node.nodeType === Node.TEXT_NODE) break;
    }
    return parts.join(' ');
  };
  const look = (node) => {
    const text = shownText(node);
    if (shapes.some((shape) => shape.test(text))) found.push({ screen: screen(), text: text.trim().slice(0, 300) });
  };
  new MutationObserver((changes) => {
    for (const change of changes) {
      if (change.type === 'characterData') look(change.target);
      for (const node of change.addedNodes) look(node);
    }
  }).observe(document.body, { subtree: true, childList: true, characterData: true });
}

await run(async ({ page, screenshot, check }) => {
  // The page's requests but the event stream, which stays open for as long as the page lives.
  const pending = new Set();
  page.on('request', (request) => {
    if (!new URL(request.url()).pathname.startsWith('/__ruvo/events')) pending.add(request);
  });
  page.on('requestfinished', (request) => pending.delete(request));
  page.on('requestfailed', (request) => pending.delete(request));
  const frames = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  // Until no request of the page is open across two painted frames: the screen's commands
  // answered and their outcome is on the page. `stillHeld` names requests a fake holds on purpose.
  const settle = async (screen, stillHeld = () => false) => {
    const deadline = Date.now() + settleLimitMs;
    const open = () => [...pending].filter((request) => !stillHeld(request)).length;
    for (;;) {
      await frames();
      if (open() === 0) {
        await frames();
        if (open() === 0) return;
      }
      check(Date.now() < deadline, `${screen} settled: ${[...pending].map((request) => request.url()).join(', ')}`);
      await Promise.race([page.waitForEvent('requestfinished'), page.waitForEvent('requestfailed')]).catch(() => {});
    }
  };

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await page.evaluate(watchRawText, rawErrorShapes.map((shape) => shape.source));
  const nav = page.getByRole('navigation', { name: 'Main' });
  const names = (await nav.getByRole('button').allInnerTexts()).map((text) => text.replace(/^\W+/, '').trim());
  check(names.length >= 10, `every screen is in the navigation: ${names.join(', ')}`);

  const findings = [];
  for (const name of names) {
    await nav.getByRole('button', { name, exact: true }).click();
    await page.locator(`nav [aria-current="page"]`, { hasText: name }).waitFor();
    if (state === 'busy') await showsItIsBusy(page, name, check);
    else await settle(name);
    const slug = name.toLowerCase().replace(/\s+/g, '-');
    await screenshot(`walk-${state}-${slug}`);
    for (const text of await visibleRawShapes(page)) findings.push({ screen: name, text });
  }
  if (state === 'busy') {
    // The answers arrive: what they bring in is watched as well. The catalogue stays held at its fake.
    await page.evaluate(() => globalThis.__walkHeld.release());
    await settle('the released answers', (request) => request.url().includes('fetch_minecraft_version_catalog'));
  }
  findings.push(...(await page.evaluate(() => globalThis.__walkRaw)));

  const seen = new Set();
  const lines = [];
  for (const { screen, text } of findings) {
    const key = `${screen}\u0000${text}`;
    if (seen.has(key)) continue;
    seen.add(key);
    const owner = ownScreens.has(screen) ? '' : ' (a screen of the other page branch)';
    lines.push(`  ${state} / ${screen}${owner}: ${text}`);
  }
  check(lines.length === 0, `raw error text is shown:\n${lines.join('\n')}`);
}, state === 'busy' ? { initScript: holdCommandAnswers } : {});

async function showsItIsBusy(page, name, check) {
  const main = page.locator('main');
  if (name === 'Maintenance') await main.getByRole('button', { name: 'Check for updates' }).click();
  const line = busyLines[name];
  check(line !== undefined, `a busy line is known for ${name}`);
  await main.getByText(line, { exact: true }).first().waitFor();
  const claims = await main.getByText(emptyClaim).filter({ visible: true }).allInnerTexts();
  check(claims.length === 0, `${name} claims an empty list while reading it: ${claims.join(' | ')}`);
}
