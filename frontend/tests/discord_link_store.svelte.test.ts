import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { DiscordStatus } from '../src/bridge/social_records';
import { DISCORD_UNREACHABLE, DiscordLinkStore, RESTART_LINK, type Fetch } from '../src/stores/discord_link.svelte';
import { fakeBridge, settled } from './support/fake_bridge';

afterEach(() => useBridge(undefined));

const unlinked: DiscordStatus = { linked: false, discord_user_id: '', username: '', sdk_ready: false, comms_access_note: 'n', presence_disabled: '' };
const authorizeUrl =
  'https://discord.test/oauth2/authorize?client_id=1234567890123456789&redirect_uri=x&response_type=code&scope=identify' +
  '&code_challenge=c&code_challenge_method=S256&state=S1';
const code = { code: 'abc', state: 'S1', redirect_uri: 'http://127.0.0.1:5/discord-oauth', code_verifier: 'V'.repeat(64) };

interface Seen {
  url: string;
  method: string;
  body: string;
  authorization: string | null;
}

// Discord's two endpoints as the exchange meets them; `token` and `user` say how they answer.
function fakeDiscord(seen: Seen[], token: () => Response, user: () => Response): Fetch {
  return async (input, init) => {
    seen.push({
      url: input,
      method: init?.method ?? 'GET',
      body: init?.body ? String(init.body) : '',
      authorization: new Headers(init?.headers).get('Authorization'),
    });
    return input.endsWith('/api/oauth2/token') ? token() : user();
  };
}

const json = (value: unknown, status = 200) => new Response(JSON.stringify(value), { status });

async function started(fake: ReturnType<typeof fakeBridge>, fetcher: Fetch) {
  useBridge(fake.bridge);
  const store = new DiscordLinkStore(fetcher);
  await store.connect();
  await store.link();
  return store;
}

describe('the Discord account link', () => {
  it('exchanges the code without a secret at the authorize page origin and stores only id and name', async () => {
    const seen: Seen[] = [];
    const fake = fakeBridge({
      get_discord_status: () => unlinked,
      start_discord_link: () => authorizeUrl,
      complete_discord_link: (args) => ({ ...unlinked, linked: true, ...(args as object) }),
    });
    const store = await started(
      fake,
      fakeDiscord(seen, () => json({ access_token: 'tok', token_type: 'Bearer' }), () => json({ id: '42', username: 'Nelly' })),
    );
    fake.emit('discord-oauth-code', code);
    await settled();
    await settled();

    expect(seen.map((s) => `${s.method} ${s.url}`)).toEqual([
      'POST https://discord.test/api/oauth2/token',
      'GET https://discord.test/api/users/@me',
    ]);
    expect(Object.fromEntries(new URLSearchParams(seen[0].body))).toEqual({
      client_id: '1234567890123456789',
      grant_type: 'authorization_code',
      code: 'abc',
      redirect_uri: code.redirect_uri,
      code_verifier: code.code_verifier,
    });
    expect(seen[1].authorization).toBe('Bearer tok');
    expect(fake.named('complete_discord_link').map((c) => c.args)).toEqual([{ discordUserId: '42', username: 'Nelly' }]);
    expect(store.status?.linked).toBe(true);
    expect(store.authorizeUrl).toBeNull();
    expect(store.busy).toBe(false);
  });

  it.each([
    ['a refused code', () => json({ error: 'invalid_grant' }, 400), () => json({}), 'Discord did not accept the authorization (HTTP 400).'],
    ['no token', () => json({}), () => json({}), 'Discord sent no access token.'],
    ['no user id', () => json({ access_token: 't' }), () => json({ username: 'x' }), 'Discord sent no user id.'],
    [
      'an unreachable Discord',
      () => {
        throw new TypeError('Failed to fetch');
      },
      () => json({}),
      DISCORD_UNREACHABLE,
    ],
  ])('shows %s and links nothing', async (_name, token, user, shown) => {
    const fake = fakeBridge({ get_discord_status: () => unlinked, start_discord_link: () => authorizeUrl });
    const store = await started(fake, fakeDiscord([], token, user));
    fake.emit('discord-oauth-code', code);
    await settled();
    await settled();
    expect(store.error).toBe(shown);
    expect(fake.named('complete_discord_link')).toEqual([]);
    expect(store.busy).toBe(false);
  });

  it('does not exchange a code for a link it did not start', async () => {
    const seen: Seen[] = [];
    const fake = fakeBridge({ get_discord_status: () => unlinked, start_discord_link: () => authorizeUrl });
    const store = await started(fake, fakeDiscord(seen, () => json({}), () => json({})));
    fake.emit('discord-oauth-code', { ...code, state: 'other' });
    await settled();
    expect(seen).toEqual([]);
    expect(store.error).toBe(RESTART_LINK);
  });

  it('shows the redirect error, the refused start and keeps the address of a started link', async () => {
    const fake = fakeBridge({
      get_discord_status: () => unlinked,
      start_discord_link: () => {
        throw 'Discord is not configured: set DISCORD_APPLICATION_ID.';
      },
    });
    useBridge(fake.bridge);
    const store = new DiscordLinkStore(fakeDiscord([], () => json({}), () => json({})));
    await store.connect();
    await store.link();
    expect(store.error).toBe('Discord is not configured: set DISCORD_APPLICATION_ID.');
    expect(store.busy).toBe(false);

    fake.emit('discord-link-started', authorizeUrl);
    expect(store.authorizeUrl).toBe(authorizeUrl);
    fake.emit('discord-oauth-error', 'access_denied');
    expect(store.error).toBe('access_denied');
  });
});

describe('a link whose tab was closed', () => {
  it('can be started again at once', async () => {
    let starts = 0;
    const fake = fakeBridge({ get_discord_status: () => unlinked, start_discord_link: () => `${authorizeUrl}${++starts}` });
    useBridge(fake.bridge);
    const store = new DiscordLinkStore(fakeDiscord([], () => json({}), () => json({})));
    await store.connect();
    await store.link();
    expect(store.busy).toBe(false);
    await store.link();
    expect(store.authorizeUrl).toBe(`${authorizeUrl}2`);
    expect(fake.named('start_discord_link')).toHaveLength(2);
  });
});

describe('a panel left before the core confirmed its listens', () => {
  it('lets go of each listen once it is confirmed', async () => {
    const fake = fakeBridge({ get_discord_status: () => unlinked });
    useBridge(fake.bridge);
    const store = new DiscordLinkStore(fakeDiscord([], () => json({}), () => json({})));
    const connecting = store.connect();
    store.disconnect();
    await connecting;
    fake.emit('discord-link-started', authorizeUrl);
    fake.emit('discord-oauth-error', 'access_denied');
    expect(store.authorizeUrl).toBeNull();
    expect(store.error).toBeNull();
  });
});
