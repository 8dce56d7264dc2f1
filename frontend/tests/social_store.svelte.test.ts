import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { FriendsListData } from '../src/bridge/social_records';
import { LAN_IPC_LOG_LIMIT, NOT_CONNECTED, SocialStore, type SocialService } from '../src/stores/social.svelte';
import { fakeBridge, settled } from './support/fake_bridge';

afterEach(() => useBridge(undefined));

function scriptedService(friends: FriendsListData, done: string[] = []): SocialService {
  return {
    connected: true,
    friends: async () => friends,
    friendAction: async (action, username) => {
      done.push(`${action} ${username}`);
    },
  };
}

const oneFriend: FriendsListData = { friends: [{ name: 'Alex' }], incoming: [], outgoing: [], blocked: [] };

describe('the in-game link as the page sees it', () => {
  it('shows the presence, the opened world and a bounded log', async () => {
    const fake = fakeBridge({});
    useBridge(fake.bridge);
    const store = new SocialStore();
    await store.connect();
    fake.emit('mod-presence', { state: 'playing', detail: 'Survival', version: '1.21', joinable: true });
    fake.emit('minecraft-lan-opened', { port: 25565, world_name: 'Welt' });
    for (let i = 0; i < LAN_IPC_LOG_LIMIT + 5; i++) fake.emit('lan-ipc:log', `line ${i}`);
    expect(store.presence?.detail).toBe('Survival');
    expect(store.lanWorld).toEqual({ port: 25565, world_name: 'Welt' });
    expect(store.log).toHaveLength(LAN_IPC_LOG_LIMIT);
    expect(store.log[0]).toBe('line 5');
  });

  it('answers a refresh with the service friends and carries out friend actions', async () => {
    const fake = fakeBridge({ set_friends_cache: () => null });
    useBridge(fake.bridge);
    const done: string[] = [];
    const store = new SocialStore(scriptedService(oneFriend, done));
    await store.connect();
    fake.emit('mod-refresh-friends', 'empty-cache');
    fake.emit('mod-friend-action', { action: 'send-request', username: 'Steve' });
    fake.emit('mod-invite-to-world', { username: 'Alex' });
    fake.emit('mod-respond-join-request', { username: ' Bo', accept: false });
    await settled();
    await settled();
    expect(fake.named('set_friends_cache').map((call) => call.args)).toEqual([{ data: oneFriend }, { data: oneFriend }]);
    expect(done).toEqual(['send-request Steve']);
    expect(store.actions.map((a) => `${a.kind} ${a.username} ${a.detail}`.trim())).toEqual([
      'send-request Steve',
      'invite-to-world Alex',
      'respond-join-request  Bo declined',
    ]);
  });

  it('says the service is not connected instead of pretending', async () => {
    const fake = fakeBridge({});
    useBridge(fake.bridge);
    const store = new SocialStore();
    await store.connect();
    fake.emit('mod-refresh-friends', 'poll');
    fake.emit('mod-friend-action', { action: 'block-user', username: 'X' });
    await settled();
    expect(fake.named('set_friends_cache')).toHaveLength(0);
    expect(store.connected).toBe(false);
    expect(store.error).toBe(NOT_CONNECTED);
  });
});
