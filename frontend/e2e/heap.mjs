// What the page keeps once its screens have been opened and left: every screen is visited once
// (the stores' first loads) and the bridge handlers and JavaScript heap are counted; then every
// screen is visited three times more and they are counted again. A screen or store that listens
// to the core on each visit and never lets go, or keeps what it showed, grows with every round and
// fails the run, as does any element left detached but held from the heap snapshot. The snapshot's
// largest constructors go to standard error, for the memory figures of bench/README.md.
import { run } from './harness.mjs';

const rounds = 3;

// Counts the handlers the page holds at the bridge: every `listen` not let go. Runs before the
// bridge is installed and wraps it as it is.
function countBridgeHandlers() {
  // `pending`: calls and listens the core has not answered yet. A store may listen only once a
  // call has answered, so a call counts until the task after its answer, when the code awaiting
  // it has run.
  const held = { count: 0, pending: 0 };
  window.__ruvoHandlers = held;
  const settled = () => setTimeout(() => (held.pending -= 1), 0);
  let wrapped;
  Object.defineProperty(window, '__RUVO_SHELL__', {
    configurable: true,
    get: () => wrapped,
    set: (shell) => {
      const { invoke, listen } = shell;
      wrapped = Object.freeze({
        ...shell,
        invoke: (...args) => {
          held.pending += 1;
          return invoke(...args).finally(settled);
        },
        listen: async (event, callback) => {
          held.pending += 1;
          let stop;
          try {
            stop = await listen(event, callback);
          } finally {
            settled();
          }
          held.count += 1;
          let stopped = false;
          return () => {
            if (!stopped) held.count -= 1;
            stopped = true;
            return stop();
          };
        },
      });
    },
  });
}

async function visitEveryScreen(page) {
  const names = await page.locator('nav[aria-label="Main"] button').allInnerTexts();
  for (const name of names) {
    await page.locator('nav[aria-label="Main"] button', { hasText: name.trim() }).click();
    // A screen's code may still be loading after the click, and its stores listen only once it
    // has mounted: a visit ends when the screen shows its heading.
    await page.locator('#screen').locator('h1, h2').first().waitFor();
  }
  await page.locator('nav[aria-label="Main"] button', { hasText: 'Play' }).click();
  await page.getByRole('heading', { name: 'Version' }).waitFor();
}

async function counted(page, session) {
  // A call or listen still on its way to the core would show only in a later round.
  await page.waitForFunction(() => window.__ruvoHandlers.pending === 0, null, { timeout: 60_000 });
  await session.send('HeapProfiler.collectGarbage');
  const { usedSize } = await session.send('Runtime.getHeapUsage');
  const bridgeHandlers = await page.evaluate(() => window.__ruvoHandlers.count);
  return { bridgeHandlers, heapBytes: usedSize };
}

// A full snapshot: the engine collects the page's and the DOM's garbage first, so what is left is
// held by something.
async function snapshotOf(session) {
  const chunks = [];
  const collect = ({ chunk }) => chunks.push(chunk);
  session.on('HeapProfiler.addHeapSnapshotChunk', collect);
  await session.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
  session.off('HeapProfiler.addHeapSnapshotChunk', collect);
  return JSON.parse(chunks.join(''));
}

// The snapshot's objects summed by name (constructor, or "Detached <element>"), largest first.
function byName(snapshot) {
  const fields = snapshot.snapshot.meta.node_fields;
  const width = fields.length;
  const [nameAt, sizeAt] = [fields.indexOf('name'), fields.indexOf('self_size')];
  const sums = new Map();
  for (let at = 0; at < snapshot.nodes.length; at += width) {
    const name = snapshot.strings[snapshot.nodes[at + nameAt]];
    const entry = sums.get(name) ?? { name, bytes: 0, objects: 0 };
    entry.bytes += snapshot.nodes[at + sizeAt];
    entry.objects += 1;
    sums.set(name, entry);
  }
  return [...sums.values()].sort((a, b) => b.bytes - a.bytes);
}

await run(
  async ({ page, check }) => {
    await page.getByRole('heading', { name: 'Version' }).waitFor();
    const session = await page.context().newCDPSession(page);
    // The page's listen calls resolve after its first heading shows.
    await page.waitForFunction(() => window.__ruvoHandlers.count > 0, null, { timeout: 60_000 });

    await visitEveryScreen(page);
    const first = await counted(page, session);
    for (let round = 0; round < rounds; round++) await visitEveryScreen(page);
    const later = await counted(page, session);
    console.error(`after one visit of every screen: ${JSON.stringify(first)}`);
    console.error(`after ${rounds} more: ${JSON.stringify(later)}`);
    check(later.bridgeHandlers === first.bridgeHandlers,
      `the page held ${first.bridgeHandlers} bridge handlers, then ${later.bridgeHandlers} after ${rounds} visits of every screen`);
    // Each visit may leave a store's answer behind, not a copy of what it showed.
    check(later.heapBytes < first.heapBytes * 1.25 + 512 * 1024,
      `the heap grew from ${first.heapBytes} to ${later.heapBytes} bytes over ${rounds} visits of every screen`);
    const names = byName(await snapshotOf(session));
    const detached = names.filter((entry) => entry.name.startsWith('Detached '));
    check(detached.length === 0, `screens left behind held elements: ${detached.map((entry) => `${entry.objects} × ${entry.name}`).join(', ')}`);
    for (const entry of names.slice(0, 15)) {
      console.error(`  ${String(entry.bytes).padStart(9)} B ${String(entry.objects).padStart(7)} × ${entry.name.slice(0, 60).replace(/\s+/g, " ")}`);
    }
  },
  { initScript: countBridgeHandlers },
);
