// "Play together" between two launchers, each with its own home and page: the host's game opens
// a world to LAN (a minecraft-protocol server standing in for it, reported by POST /lan), the
// host lets a friend join, the guest types the code, and stock minecraft-protocol clients play
// through 127.0.0.1:{guest port} while both pages carry the bytes over the loopback signalling
// service, whose address each page has from its launcher's endpoints record. Then the host
// approves a world the game offered to copy into the server.
//   RUVO_E2E_GUEST_PAGE   the guest launcher's page address (the host's is the harness's)
//   RUVO_E2E_SIGNALING    the signalling fake's ws:// address, which the pages may reach
//   RUVO_E2E_HOST_IPC     the host launcher's receiver port
//   RUVO_E2E_GUEST_PORT   the port the guest launcher was told to listen on
//   RUVO_E2E_RELAY_DIR    the folder of the relay tests' game peers (server and client scripts)
//   RUVO_E2E_IMPORT_NAME  the name under which the game offered a world to the host's server
import { execFile, spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import { openServerSection } from './server_section.mjs';
import { run } from './harness.mjs';

const env = process.env;
const version = '1.20.4';
const signaling = env.RUVO_E2E_SIGNALING;

// The LAN world: its journal lines as they come, and its port once it listens.
function startLanWorld() {
  const child = spawn('node', [join(env.RUVO_E2E_RELAY_DIR, 'tunnel_server.mjs')], { stdio: ['pipe', 'pipe', 'inherit'] });
  const journal = [];
  const port = new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).on('line', (line) => {
      journal.push(line);
      if (line.startsWith('listening ')) resolve(Number(line.slice('listening '.length)));
    });
    child.on('exit', (code) => reject(new Error(`the LAN world ended with ${code}`)));
  });
  return { child, journal, port, entries: (kind) => journal.filter((line) => line.startsWith(`${kind} `)).map((line) => line.slice(kind.length + 1)) };
}

// One run of the relay tests' game client; its printed lines.
function gameClient(mode, port, host = '127.0.0.1') {
  return new Promise((resolve, reject) => {
    execFile('node', [join(env.RUVO_E2E_RELAY_DIR, 'game_client.mjs'), mode, version, String(port), host],
      { timeout: 120_000, maxBuffer: 1 << 20 }, (error, stdout, stderr) => {
        if (error) reject(new Error(`game client ${mode} failed: ${error.message} ${stderr}`));
        else resolve(stdout.trim().split('\n'));
      });
  });
}

const field = (lines, key) => lines.find((line) => line.startsWith(`${key} `))?.slice(key.length + 1);

async function openGuestPage(browser, check) {
  const context = await browser.newContext({ viewport: { width: 1100, height: 700 } });
  const page = await context.newPage();
  page.setDefaultTimeout(60_000);
  const problems = [];
  const origin = new URL(env.RUVO_E2E_GUEST_PAGE).origin;
  page.on('request', (request) => {
    if (!request.url().startsWith(origin + '/') && !request.url().startsWith('data:')) problems.push(`request ${request.url()}`);
  });
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) problems.push(message.text());
  });
  page.on('pageerror', (error) => problems.push(String(error)));
  await page.goto(env.RUVO_E2E_GUEST_PAGE);
  return { page, context, finish: () => check(problems.length === 0, `the guest page: ${problems.join(' | ')}`) };
}

await run(
  async ({ page, screenshot, check, browser }) => {
    check(signaling && env.RUVO_E2E_GUEST_PAGE && env.RUVO_E2E_HOST_IPC, 'the test names both launchers and the service');
    const world = startLanWorld();
    try {
      const guest = await openGuestPage(browser, check);
      const hostPanel = page.getByRole('region', { name: 'Play together' });
      const guestPanel = guest.page.getByRole('region', { name: 'Play together' });
      await hostPanel.getByText('Open a world to LAN in the game').waitFor();

      // The game reports its LAN world to the host's launcher.
      const lanPort = await world.port;
      const report = await fetch(`http://127.0.0.1:${env.RUVO_E2E_HOST_IPC}/lan`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ port: lanPort, world_name: 'Island' }),
      });
      check(report.status === 200, `the receiver took the LAN report (${report.status})`);
      await hostPanel.getByText(`“Island” is open to LAN on port ${lanPort}.`).waitFor();
      await hostPanel.getByRole('button', { name: 'Let a friend join' }).click();
      const code = (await hostPanel.getByLabel('Invite code').innerText()).trim();
      check(/^[A-Z0-9]{4}-[A-Z0-9]{4}$/.test(code), `an invite code was shown: ${code}`);
      await screenshot('play-together-host-code');

      // A mistyped code is refused at its field; the one the host sees, typed loosely, joins.
      const codeField = guestPanel.getByLabel('Friend’s invite code');
      await codeField.fill('K7Q2');
      await guestPanel.getByRole('button', { name: 'Join' }).click();
      await guestPanel.getByText('Type the invite code your friend sees').waitFor();
      // A code of the right shape that nobody hosts: the service's refusal, and nothing started.
      await codeField.fill(code.startsWith('2222') ? '3333-3333' : '2222-2222');
      await guestPanel.getByRole('button', { name: 'Join' }).click();
      await guestPanel.getByText('No game is waiting under that invite code.').waitFor();
      await codeField.fill(` ${code.toLowerCase().replace('-', ' ')} `);
      await guestPanel.getByRole('button', { name: 'Join' }).click();
      const address = guestPanel.getByLabel('Join address');
      await address.waitFor();
      const shown = (await address.innerText()).match(/Multiplayer → Direct Connection → 127\.0\.0\.1:(\d+)/);
      check(shown, `the guest page names the join address: ${await address.innerText()}`);
      const guestPort = Number(shown[1]);
      check(guestPort === Number(env.RUVO_E2E_GUEST_PORT), `the guest proxy listens where it was told (${guestPort})`);
      await hostPanel.getByText(/is connected\.$/).waitFor();
      await guest.page.screenshot({ path: join(process.argv[3], 'play-together-guest-joined.png') });

      // A status ping through both launchers: the answer the world served, and the handshake the
      // client wrote, arrive unchanged.
      const ping = await gameClient('ping', guestPort);
      // The world's journal comes on a pipe of its own, maybe after the client's answer.
      await waitFor(() => world.entries('status').length > 0 && world.entries('handshake').length > 0, 'the world journalled the ping');
      const served = world.entries('status');
      check(served.length === 1, `the world served one status (${served.length})`);
      const status = JSON.parse(field(ping, 'status'));
      check(JSON.stringify(status) === JSON.stringify(JSON.parse(served[0])), `the status arrived as served: ${field(ping, 'status')}`);
      const written = await frameOf('127.0.0.1', guestPort, 1);
      check(written && world.entries('handshake')[0] === written, `the handshake arrived as written: ${world.entries('handshake')[0]} vs ${written}`);

      // A player who chats and sends 2 MiB each way, then leaves; then another joins on the same
      // guest port with no new start on either side.
      const play = await gameClient('play', guestPort);
      check(field(play, 'chat') === 'hello from server', `the server's chat came back: ${play.join(' / ')}`);
      await waitFor(() => world.entries('bulk-sent').length === 1 && world.entries('chat').length === 1, 'the world sent its 2 MiB');
      check(field(play, 'bulk-sent') === world.entries('bulk-received')[0], 'the world got the client’s 2 MiB unchanged');
      check(field(play, 'bulk-received') === world.entries('bulk-sent')[0], 'the client got the world’s 2 MiB unchanged');
      check(world.entries('chat')[0] === 'hello from Steve', 'the world got the chat');
      const logins = world.entries('login');
      check(logins.length === 1 && logins[0] === `Steve ${field(play, 'uuid')}`, `one login as Steve with the client's uuid: ${logins}`);

      const second = spawn('node', [join(env.RUVO_E2E_RELAY_DIR, 'game_client.mjs'), 'stay', version, String(guestPort), '127.0.0.1'],
        { stdio: ['pipe', 'pipe', 'inherit'] });
      await new Promise((resolve, reject) => {
        createInterface({ input: second.stdout }).on('line', (line) => line === 'joined' && resolve());
        second.on('exit', (exitCode) => reject(new Error(`the second client ended with ${exitCode}`)));
      });
      await waitFor(() => world.entries('login').length === 2, 'the second player logged in');
      second.stdin.end();
      await new Promise((resolve) => second.on('exit', resolve));
      check((await address.innerText()).includes(`127.0.0.1:${guestPort}`), 'the guest kept its join address');
      await screenshot('play-together-played');

      // The guest leaves; the host's page says so and keeps its code for the next friend.
      await guestPanel.getByRole('button', { name: 'Leave' }).click();
      await guestPanel.getByLabel('Friend’s invite code').waitFor();
      await hostPanel.getByText('Your friend left. The code still works for the next join.').waitFor();
      check((await hostPanel.getByLabel('Invite code').innerText()).trim() === code, 'the host keeps its code');

      // The code takes the friend again; then the host stops, and the guest's page says so.
      await guestPanel.getByLabel('Friend’s invite code').fill(code);
      await guestPanel.getByRole('button', { name: 'Join' }).click();
      await guestPanel.getByLabel('Join address').waitFor();
      await hostPanel.getByText(/is connected\.$/).waitFor();
      await hostPanel.getByRole('button', { name: 'Stop letting friends join' }).click();
      await hostPanel.getByRole('button', { name: 'Let a friend join' }).waitFor();
      await guestPanel.getByText('Your friend stopped sharing the world.').waitFor();
      await guestPanel.getByLabel('Friend’s invite code').waitFor();
      guest.finish();
      await guest.context.close();
    } finally {
      world.child.stdin.end();
    }

    // The world the game offered, approved on the Server screen.
    const name = env.RUVO_E2E_IMPORT_NAME;
    await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Server', exact: true }).click();
    const offer = page.getByRole('region', { name: 'World from the game', exact: true });
    await offer.waitFor();
    check((await offer.innerText()).includes(name), 'the offer names the world');
    await offer.getByRole('button', { name: 'Copy into server' }).click();
    await offer.waitFor({ state: 'detached' });
    await openServerSection(page, 'Worlds and backups');
    await page.getByRole('list', { name: 'Server worlds' }).getByRole('listitem').filter({ has: page.getByText(name, { exact: true }) }).waitFor();
    await screenshot('play-together-world-imported');
  },
  { allowedOrigins: [signaling.replace(/^ws:/, 'http:').replace(/\/[^/]*$/, '')] },
);

async function frameOf(host, port, nextState) {
  const lines = await new Promise((resolve) => {
    execFile('node', [join(env.RUVO_E2E_RELAY_DIR, 'game_client.mjs'), 'frame', version, host, String(port), String(nextState)],
      (error, stdout) => resolve(error ? [] : stdout.trim().split('\n')));
  });
  return lines[0] ?? null;
}

async function waitFor(condition, what) {
  for (let i = 0; i < 600 && !condition(); ++i) await new Promise((resolve) => setTimeout(resolve, 100));
  if (!condition()) throw new Error(`check failed: ${what}`);
}
