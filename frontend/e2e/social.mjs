// The in-game link as the player sees it, against the real core: the mod's Java client asks for a
// friend and invites into its world; the Mods panel and the Friends screen show both, carried
// out by the page's social service (a scripted one, registered before the page starts), and what
// the service then holds reaches the mod's next polls of /friends, /presence-online,
// /notifications and /chat/conversations (plain HTTP from here, headers as the mod sends them).
//   RUVO_E2E_IPC_PORT      the port the launcher's receiver listens on
//   RUVO_E2E_JAVA          a Java 17 runtime
//   RUVO_E2E_MOD_CLASSES   the compiled SocialModClient, which posts the two requests
import { execFileSync } from 'node:child_process';
import http from 'node:http';
import { run } from './harness.mjs';

const port = process.env.RUVO_E2E_IPC_PORT;
const friendUuid = '0123456789abcdef0123456789abcdef';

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

// Each poll asks the page for a refresh; what the page hands back is in a later poll.
async function pollUntil(page, path, wanted) {
  let body = '';
  for (let tries = 0; tries < 300 && !body.includes(wanted); tries++) {
    body = (await asMod('GET', path)).body;
    if (!body.includes(wanted)) await page.waitForTimeout(100);
  }
  return body;
}

// Each poll of /notifications takes what is queued: they are gathered into `notices` until one
// fits `wanted`.
async function takeNoticesUntil(page, notices, wanted) {
  for (let tries = 0; tries < 300 && !notices.some(wanted); tries++) {
    notices.push(...JSON.parse((await asMod('GET', '/notifications')).body).notifications);
    if (!notices.some(wanted)) await page.waitForTimeout(100);
  }
}

// A service that keeps what it was asked to do: a request sent shows among the outgoing ones.
const initScript = `(() => {
  const outgoing = [];
  const carried = [];
  window.socialCarried = carried;
  window.ruvoSocialService = {
    connected: true,
    friends: async () => ({ friends: [{ name: 'PageFriend', uuid: '${friendUuid}' }], incoming: [{ username: 'Wanda' }], outgoing: [...outgoing], blocked: [] }),
    friendAction: async (action, username) => {
      carried.push(action + ' ' + username);
      if (action === 'send-request') outgoing.push({ username });
    },
    online: async () => ['${friendUuid.toUpperCase()}'],
    conversations: async () => [{ id: 'c1', name: 'Crew', preview: 'see you', members: ['PageFriend', 'Me'] }],
    history: async (id) => [{ id: 'm1', conversation_id: id, created_at: 1, body: 'see you', sender: 'PageFriend' }],
    chatAction: async (action, payload) => { carried.push(action + ' ' + JSON.stringify(payload)); },
    worldAction: async (action, username) => { carried.push(action + ' ' + username); },
    invites: async () => [{ id: 'inv-7', from: 'PageFriend', world_name: 'Island', join_host: '127.0.0.1', join_port: 25565, ready: true }],
  };
})();`;

await run(
  async ({ page, screenshot, check }) => {
    check(port, 'the scenario needs RUVO_E2E_IPC_PORT');
    await page.getByRole('heading', { name: 'Version' }).waitFor();
    const nav = page.getByRole('navigation', { name: 'Main' });
    await nav.getByRole('button', { name: 'Mods' }).click();
    await page.locator('section[data-link-ready="true"]').waitFor();

    const java = process.env.RUVO_E2E_JAVA;
    const classes = process.env.RUVO_E2E_MOD_CLASSES;
    check(java && classes, 'the scenario needs RUVO_E2E_JAVA and RUVO_E2E_MOD_CLASSES');
    const sent = execFileSync(java, ['-cp', classes, 'SocialModClient', port], { encoding: 'utf8' });
    check(sent === '/send-request 200\n/invite-to-world 200\n', `the mod's requests are taken: ${sent}`);
    const requests = page.getByRole('list', { name: 'Requests from the game' });
    await requests.getByText('send-request Alex').waitFor();
    await requests.getByText('invite-to-world Steve').waitFor();
    await page.locator('section[data-link-ready="true"]').scrollIntoViewIfNeeded();
    await screenshot('mods-ingame-link');

    await nav.getByRole('button', { name: 'Friends' }).click();
    await page.getByRole('heading', { name: 'Friends', level: 1 }).waitFor();
    const main = page.locator('main');
    await main.getByRole('list', { name: 'Friend requests from the game' }).locator('li[data-state="done"]', { hasText: 'send-request Alex' }).waitFor();
    await main.getByRole('list', { name: 'Invites from the game' }).locator('li[data-state="done"]', { hasText: 'invite-to-world Steve' }).waitFor();
    await main.getByRole('list', { name: 'Requests sent' }).getByText('Alex').waitFor();
    await main.getByRole('list', { name: 'Requests received' }).getByText('Wanda').waitFor();
    await main.getByRole('list', { name: 'Friends', exact: true }).locator('li', { hasText: 'PageFriend' }).getByText('online').waitFor();
    await main.getByRole('list', { name: 'Players online' }).getByText('PageFriend').waitFor();
    // Removing a friend waits for a yes.
    const friendRow = main.getByRole('list', { name: 'Friends', exact: true }).locator('li', { hasText: 'PageFriend' });
    await friendRow.getByRole('button', { name: 'Remove' }).click();
    await main.getByRole('alertdialog', { name: 'Remove PageFriend?' }).getByRole('button', { name: 'Keep' }).click();
    await friendRow.getByRole('button', { name: 'Remove' }).click();
    await main.getByRole('alertdialog', { name: 'Remove PageFriend?' }).getByRole('button', { name: 'Remove' }).click();
    await page.waitForFunction(() => window.socialCarried.includes('remove-friend PageFriend'));
    check((await page.evaluate(() => window.socialCarried.filter((done) => done.startsWith('remove-friend')).length)) === 1, 'kept once, removed once');
    await main.getByRole('button', { name: /Crew/ }).click();
    await main.getByRole('list', { name: 'Messages' }).getByText('see you').waitFor();
    await main.getByLabel('Player to add').fill('Cy');
    await main.getByRole('button', { name: 'Add', exact: true }).click();
    await page.waitForFunction(() => window.socialCarried.includes('group-invite {"conversation_id":"c1","username":"Cy"}'));
    await main.getByRole('status', { name: 'Call' }).waitFor();
    await main.getByRole('list', { name: 'Invites received' }).getByText('PageFriend · Island').waitFor();
    check((await main.getByText('The social service is not connected.').count()) === 0, 'a registered service counts as connected');

    const friends = await pollUntil(page, '/friends', 'PageFriend');
    check(friends.includes('PageFriend') && friends.includes('"outgoing":[{"username":"Alex"}]'), `the page's friends reach the mod: ${friends}`);
    const online = await pollUntil(page, '/presence-online', '01234567-89ab-cdef-0123-456789abcdef');
    check(online.includes('"synced":true'), `the page's online players reach the mod: ${online}`);
    // The invite reaches the game as a notice; each poll takes what is queued.
    const notices = [];
    await takeNoticesUntil(page, notices, (notice) => notice.invite_id === 'inv-7');
    const conversations = await pollUntil(page, '/chat/conversations', 'Crew');
    check(conversations.includes('"id":"c1"'), `the page's conversations reach the mod: ${conversations}`);
    // A status check is answered as a notice too; by then the refreshes the polls above asked
    // for have told the mod of the invite no second time.
    check((await asMod('GET', '/diagnose-status')).status === 202, 'the status check is queued');
    await takeNoticesUntil(page, notices, (notice) => notice.type === 'status-check');
    const status = notices.find((notice) => notice.type === 'status-check');
    check(status && JSON.parse(status.payload).social_connected === true, `the status check is answered: ${JSON.stringify(notices)}`);
    const invites = notices.filter((notice) => notice.invite_id === 'inv-7');
    check(invites.length === 1 && invites[0].type === 'world-invite' && invites[0].join_port === 25565 && invites[0].ready === true,
      `the invite reaches the mod once: ${JSON.stringify(notices)}`);
    await screenshot('friends');
  },
  { initScript },
);
