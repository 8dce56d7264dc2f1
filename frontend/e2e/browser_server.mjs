// One headless Chromium shared by the page scenarios of a test run: each scenario then opens a
// browser context of its own in it instead of starting a browser (harness.mjs). CTest starts and
// stops it as a fixture; a scenario run by hand without it starts its own browser as before.
//   node e2e/browser_server.mjs start <file>   starts the browser and returns once <file> names it
//   node e2e/browser_server.mjs stop <file>    ends the browser <file> names and removes the file
import { chromium } from 'playwright-core';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, openSync, readFileSync, renameSync, rmSync, watch, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const browserPath = process.env.RUVO_CHROMIUM ?? '/usr/bin/chromium';
export const browserArgs = ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'];

// The shared browser's address, or null when none was started for this run.
export function sharedBrowserEndpoint() {
  const file = process.env.RUVO_E2E_BROWSER_FILE;
  if (!file || !existsSync(file)) return null;
  try {
    return JSON.parse(readFileSync(file, 'utf8')).endpoint ?? null;
  } catch {
    return null;  // written by a run that ended half-way
  }
}

const deadlineMs = 60_000;

// An ended process whose parent is gone may stay a zombie for a while (it was detached, and not
// every init reaps at once): it counts as ended.
function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

async function waitUntil(condition, what) {
  const until = Date.now() + deadlineMs;
  while (!condition()) {
    if (Date.now() > until) throw new Error(`gave up waiting: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

async function stop(file) {
  if (!existsSync(file)) return;
  let pid = null;
  try {
    pid = JSON.parse(readFileSync(file, 'utf8')).pid;
  } catch {
    // a file without a server: nothing to end
  }
  rmSync(file, { force: true });
  if (!Number.isInteger(pid) || !alive(pid)) return;
  process.kill(pid, 'SIGTERM');
  await waitUntil(() => !alive(pid), `the shared browser (process ${pid}) to end`);
}

// Starts the server in a process of its own, detached from CTest's pipes (CTest would otherwise
// wait for it to end), and returns when it says it is ready.
async function start(file) {
  await stop(file);  // one left by a run that was cut off
  mkdirSync(dirname(file), { recursive: true });
  const log = openSync(`${file}.log`, 'w');
  const server = spawn(process.execPath, [fileURLToPath(import.meta.url), 'serve', file], {
    detached: true,
    stdio: ['ignore', 'pipe', log],
  });
  const ready = await new Promise((resolve) => {
    let said = '';
    server.stdout.on('data', (chunk) => {
      said += chunk;
      if (said.includes('ready\n')) resolve(true);
    });
    server.on('exit', () => resolve(false));
  });
  if (!ready) throw new Error(`the shared browser did not start (log: ${file}.log)`);
  server.stdout.destroy();
  server.unref();
}

async function serve(file) {
  const server = await chromium.launchServer({
    executablePath: browserPath,
    args: browserArgs,
    handleSIGINT: false,
    handleSIGTERM: false,
    handleSIGHUP: false,
  });
  let ending = false;
  const end = async () => {
    if (ending) return;
    ending = true;
    await server.close().catch(() => {});
    process.exit(0);
  };
  process.on('SIGTERM', end);
  process.on('SIGINT', end);
  const written = `${file}.${process.pid}`;
  writeFileSync(written, JSON.stringify({ endpoint: server.wsEndpoint(), pid: process.pid }));
  renameSync(written, file);
  // A run that never calls stop still ends the browser once its file is removed or replaced.
  watch(dirname(file), () => {
    let owner = null;
    try {
      owner = JSON.parse(readFileSync(file, 'utf8')).pid;
    } catch {
      // removed
    }
    if (owner !== process.pid) void end();
  });
  process.stdout.write('ready\n');
}

const [command, file] = process.argv.slice(2);
if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  if (!file || !['start', 'stop', 'serve'].includes(command)) {
    console.error('usage: node e2e/browser_server.mjs start|stop <file>');
    process.exit(2);
  }
  try {
    await { start, stop, serve }[command](file);
  } catch (error) {
    console.error(error instanceof Error ? error.message : String(error));
    process.exit(1);
  }
}
