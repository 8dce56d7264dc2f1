// The built front end served from its output folder on a loopback port, opened in Debian's headless
// Chromium with a stand-in for the shell's bridge: the start-up calls get small fixed answers, any
// other command is answered as not available, and the page's listeners can be fed events.
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml',
  '.png': 'image/png', '.jpg': 'image/jpeg', '.json': 'application/json',
};

// Playwright from the front end's own packages.
export function loadChromium(frontendDir) {
  return createRequire(join(frontendDir, 'package.json'))('playwright-core').chromium;
}

export async function serveFolder(dist) {
  const root = resolve(dist);
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    const file = normalize(join(root, path === '/' ? 'index.html' : decodeURIComponent(path)));
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

// Runs in the page before its scripts: `window.__RUVO_SHELL__` and `window.__bench.emit`.
function installBridge() {
  const handlers = new Map();
  const settings = {
    glass_style: 'frosted', solid_color: '#1d1f23', solid_follow_accent: false, ram_gb: 4, selected_version: '1.21.1',
    minimize_on_launch: false, open_after_close: false, windows_autostart: false, app_icon: 'blue',
    background_video_enabled: false, background_mode: 'reactive', background_accent_shift: 0,
    background_reactive_id: 'particle-text', background_reactive_text: 'RUVO', background_reactive_options: {},
    background_preset_revision: 1, background_slideshow_enabled: true, unfocus_video_when_window_unfocused: false,
    receive_beta_updates: false, auto_update: true, hide_presence: false, discord_auto_friends: true,
    notify_friend_online: true, notify_friend_activity: true, use_ruvoui_when_compatible: true,
    prefer_dedicated_gpu: true, ruvoui_use_modrinth: false, ruvoui_language: 'en',
  };
  const answers = {
    'plugin:event|listen': () => null,
    'plugin:event|unlisten': () => null,
    'plugin:event|emit': () => null,
    'plugin:app|version': () => '0.19.3',
    get_settings: () => settings,
    get_system_info: () => ({ total_ram_gb: 16, max_ram_gb: 12, recommended_ram_gb: 4, min_ram_gb: 2 }),
    // A game runs: the Play screen shows its log.
    get_minecraft_running: () => true,
    get_runtime_launch_logs: () => [],
    list_accounts: () => ({ accounts: [{ id: 'a1', username: 'Steve', avatar_url: null }], active_account_id: 'a1' }),
    get_game_instances: () => ({ active_id: 'd', instances: [{ id: 'd', name: 'Default', path: '/tmp/minecraft' }] }),
    fetch_minecraft_version_catalog: () => ({
      latest: { release: '1.21.1', snapshot: '24w14a' },
      versions: [{ id: '1.21.1', type: 'release' }, { id: '1.20.1', type: 'release' }],
    }),
    check_fabric_available: () => true,
    check_loader_available: () => true,
  };
  window.__RUVO_SHELL__ = {
    async invoke(command) {
      const answer = answers[command];
      if (!answer) throw `${command} is not available in this version of RUVO.`;
      return answer();
    },
    async listen(event, callback) {
      if (!handlers.has(event)) handlers.set(event, []);
      handlers.get(event).push(callback);
      return async () => {};
    },
    emit: async () => null,
    convertFileSrc: (path) => `/__asset/${encodeURIComponent(path)}`,
  };
  // As the bridge delivers: one JSON text per message, parsed on arrival.
  window.__bench = {
    deliver(text) {
      for (const message of JSON.parse(text)) for (const callback of handlers.get(message.event) ?? []) callback(message);
    },
  };
}

export async function openPage(browser, origin, viewport = { width: 1100, height: 700 }) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  await page.addInitScript(installBridge);
  await page.goto(`${origin}/index.html`);
  return page;
}
