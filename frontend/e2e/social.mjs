// The in-game link as the player sees it, against the real core: the mod's Java client asks for a
// friend and invites into its world; the Mods panel shows both, and the friends of the page's
// social service (a scripted one, registered before the page starts) reach the mod's next poll
// of /friends (plain HTTP from here, headers as the mod sends them).
//   RUVO_E2E_IPC_PORT      the port the launcher's receiver listens on
//   RUVO_E2E_JAVA          a Java 17 runtime
//   RUVO_E2E_MOD_CLASSES   the compiled SocialModClient, which posts the two requests
import { execFileSync } from 'node:child_process';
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
  conversations: async () => [],
  history: async () => [],
  chatAction: async () => {},
  voiceAction: async () => { throw 'no voice in this scenario'; },
};`;

await run(
  async ({ page, screenshot, check }) => {
    check(port, 'the scenario needs RUVO_E2E_IPC_PORT');
    await page.getByRole('heading', { name: 'Version' }).waitFor();
    await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Mods' }).click();
    await page.locator('section[data-link-ready="true"]').waitFor();

    const java = process.env.RUVO_E2E_JAVA;
    const classes = process.env.RUVO_E2E_MOD_CLASSES;
    check(java && classes, 'the scenario needs RUVO_E2E_JAVA and RUVO_E2E_MOD_CLASSES');
    const sent = execFileSync(java, ['-cp', classes, 'SocialModClient', port], { encoding: 'utf8' });
    check(sent === '/send-request 200\n/invite-to-world 200\n', `the mod's requests are taken: ${sent}`);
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
