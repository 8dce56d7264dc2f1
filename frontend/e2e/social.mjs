// The in-game link as the player sees it, against the real core: the mod (plain HTTP from here,
// headers as the mod's client sends them) asks for a friend and invites into its world; the Mods
// panel shows both, and the friends of the page's social service (a scripted one, registered
// before the page starts) reach the mod's next poll of /friends.
//   RUVO_E2E_IPC_PORT  the port the launcher's receiver listens on
import http from 'node:http';
import { run } from './harness.mjs';

const port = process.env.RUVO_E2E_IPC_PORT;

function asMod(method, path, body) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : JSON.stringify(body);
    const headers = { Host: `127.0.0.1:${port}` };
    if (data !== undefined) {
      headers['Content-Type'] = 'application/json';
      headers['Content-Length'] = Buffer.byteLength(data);
    }
    const request = http.request({ host: '127.0.0.1', port, method, path, headers }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => (text += chunk));
      response.on('end', () => resolve({ status: response.statusCode, body: text }));
    });
    request.on('error', reject);
    if (data !== undefined) request.write(data);
    request.end();
  });
}

const initScript = `window.ruvoSocialService = {
  connected: true,
  friends: async () => ({ friends: [{ name: 'PageFriend' }], incoming: [], outgoing: [], blocked: [] }),
  friendAction: async () => {},
};`;

await run(
  async ({ page, screenshot, check }) => {
    check(port, 'the scenario needs RUVO_E2E_IPC_PORT');
    await page.getByRole('heading', { name: 'Version' }).waitFor();
    await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Mods' }).click();
    await page.locator('section[data-link-ready="true"]').waitFor();

    const asked = await asMod('POST', '/send-request', { username: '  Alex ' });
    check(asked.status === 200, `the friend request is taken (${asked.status} ${asked.body})`);
    const invited = await asMod('POST', '/invite-to-world', { player: 'Steve' });
    check(invited.status === 200, `the invite is taken (${invited.status} ${invited.body})`);
    const requests = page.getByRole('list', { name: 'Requests from the game' });
    await requests.getByText('send-request Alex').waitFor();
    await requests.getByText('invite-to-world Steve').waitFor();

    // Each poll asks the page for a refresh; what the page hands back is in a later poll.
    let friends = '';
    for (let tries = 0; tries < 300 && !friends.includes('PageFriend'); tries++) {
      friends = (await asMod('GET', '/friends')).body;
      if (!friends.includes('PageFriend')) await page.waitForTimeout(100);
    }
    check(friends.includes('PageFriend'), `the page's friends reach the mod: ${friends}`);
    await page.locator('section[data-link-ready="true"]').scrollIntoViewIfNeeded();
    await screenshot('mods-ingame-link');
  },
  { initScript },
);
