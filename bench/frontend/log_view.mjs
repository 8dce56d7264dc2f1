// The Play screen's log view receiving 100,000 game lines in "launch:log-batch" events, in
// headless Chromium against the built front end with a stand-in bridge. Prints the page's
// main-thread busy share while the lines arrive (from Chromium's performance trace; goal at most
// 20 %) and the page's heap growth against the text's size (goal at most 2x), each as a ratio to
// its goal.
//   node bench/frontend/log_view.mjs <frontend folder> <built dist> [lines] [batch] [interval ms]
import { loadChromium, openPage, serveFolder } from './static_page.mjs';

const [frontendDir, dist, linesArg, batchArg, intervalArg] = process.argv.slice(2);
if (!frontendDir || !dist) {
  console.error('usage: node log_view.mjs <frontend folder> <dist> [lines] [batch] [interval ms]');
  process.exit(2);
}
const total = Number(linesArg ?? 100_000);
const batch = Number(batchArg ?? 500);
const interval = Number(intervalArg ?? 50);

// Runs in the page: builds the batches' JSON texts, then sends them one per interval and
// resolves once the last one is painted. Marks the window in the trace.
async function feed({ total, batch, interval }) {
  const threads = ['Render thread', 'Worker-Main-3', 'Server thread', 'IO-Worker-12'];
  const texts = [];
  let bytes = 0;
  for (let from = 0; from < total; from += batch) {
    const lines = [];
    for (let i = from; i < Math.min(total, from + batch); i++) {
      const s = String(i % 60).padStart(2, '0');
      const line = `[12:${String(Math.floor(i / 60) % 60).padStart(2, '0')}:${s}] [${threads[i % 4]}/INFO]: ` +
        `Loaded ${i * 7 % 9973} recipes and ${i % 311} advancements in dimension minecraft:overworld (${i})`;
      bytes += new TextEncoder().encode(line).length;
      lines.push(line);
    }
    texts.push(JSON.stringify([{ event: 'launch:log-batch', payload: lines }]));
  }
  window.__benchTexts = texts;
  const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
  await frame();
  console.timeStamp('feed-start');
  const started = performance.now();
  for (let i = 0; i < texts.length; i++) {
    window.__bench.deliver(texts[i]);
    await new Promise((done) => setTimeout(done, interval));
  }
  await frame();
  await frame();
  console.timeStamp('feed-end');
  window.__benchTexts = null;
  return { bytes, batches: texts.length, ms: performance.now() - started };
}

const isTask = (e) => e.ph === 'X' && (e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask');

// The thread's own CPU time in its top-level tasks: on a loaded machine the wall time of a task
// also counts the time the thread waited for a core.
function cpuBusy(events, tid, pid, from, to) {
  let busy = 0;
  for (const e of events) {
    if (isTask(e) && e.pid === pid && e.tid === tid && e.ts >= from && e.ts < to && e.tdur !== undefined) busy += e.tdur;
  }
  return busy;
}

function mergedBusy(events, tid, pid, from, to) {
  const spans = events
    .filter((e) => isTask(e) && e.pid === pid && e.tid === tid)
    .map((e) => [Math.max(from, e.ts), Math.min(to, e.ts + (e.dur ?? 0))])
    .filter(([a, b]) => b > a)
    .sort((x, y) => x[0] - y[0]);
  let busy = 0;
  let end = -Infinity;
  for (const [a, b] of spans) {
    if (a >= end) {
      busy += b - a;
      end = b;
    } else if (b > end) {
      busy += b - end;
      end = b;
    }
  }
  return busy;
}

const chromium = loadChromium(frontendDir);
const { server, origin } = await serveFolder(dist);
const browser = await chromium.launch({
  executablePath: process.env.RUVO_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--js-flags=--expose-gc'],
});
try {
  const page = await openPage(browser, origin);
  await page.getByRole('heading', { name: 'Version' }).waitFor();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.enable');
  const heap = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Runtime.getHeapUsage')).usedSize;
  };
  const before = await heap();

  await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'] });
  const fed = await page.evaluate(feed, { total, batch, interval });
  const trace = JSON.parse((await browser.stopTracing()).toString());
  const after = await heap();
  const shown = await page.locator('.log .lines').innerText();

  const events = trace.traceEvents ?? trace;
  const stamp = (name) => events.find((e) => e.name === 'TimeStamp' && (e.args?.data?.message === name));
  const start = stamp('feed-start');
  const end = stamp('feed-end');
  if (!start || !end) throw new Error('the trace holds no feed marks');
  const main = events.find((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain' && e.pid === start.pid);
  const tid = main?.tid ?? start.tid;
  const busy = mergedBusy(events, tid, start.pid, start.ts, end.ts);
  const cpu = cpuBusy(events, tid, start.pid, start.ts, end.ts);
  const span = end.ts - start.ts;
  const share = cpu / span;
  const timed = events.filter((e) => isTask(e) && e.pid === start.pid && e.tid === tid && e.ts >= start.ts && e.ts < end.ts);
  const untimed = timed.filter((e) => e.tdur === undefined).length;
  if (untimed > 0) console.log(`  (${untimed} of ${timed.length} tasks came without their thread time)`);
  const growth = after - before;
  const memoryRatio = growth / fed.bytes;

  console.log(`log view: ${total.toLocaleString('en')} lines in ${fed.batches} batches of ${batch}, one every ${interval} ms; the view shows "${shown}"`);
  console.log(`  main thread busy: ${(cpu / 1000).toFixed(0)} ms of its own CPU time in ${(span / 1000).toFixed(0)} ms = ${(share * 100).toFixed(1)} %` +
    `  (goal 20 %: ratio ${(share / 0.2).toFixed(2)}); in wall time ${(busy / 1000).toFixed(0)} ms = ${((busy / span) * 100).toFixed(1)} %`);
  console.log(`  heap growth: ${(growth / 1e6).toFixed(1)} MB for ${(fed.bytes / 1e6).toFixed(1)} MB of text = ${memoryRatio.toFixed(2)}x` +
    `  (goal 2x: ratio ${(memoryRatio / 2).toFixed(2)})`);
} finally {
  await browser.close();
  server.close();
}
