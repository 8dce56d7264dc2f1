import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { FriendsListData, VoiceState } from '../src/bridge/social_records';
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
    conversations: async () => [{ id: 'c1' }],
    history: async (id, limit) => [{ id: 'm1', conversation_id: id, created_at: limit }],
    chatAction: async (action) => {
      done.push(action);
    },
    voiceAction: async (payload) => ({ ...quietVoice, in_call: payload.action === 'join' }),
  };
}

const quietVoice: VoiceState = {
  discord_linked: false,
  in_call: false,
  call_kind: '',
  participants: [],
  discord_muted: false,
  discord_deafened: false,
  proximity_muted: false,
  proximity_enabled: false,
  walkie_held: false,
  walkie_target: 'all',
  nearby: [],
  self_x: 0,
  self_y: 0,
  self_z: 0,
  available: true,
};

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

  it('answers the chat reads and voice actions through the caches', async () => {
    const fake = fakeBridge({ set_chat_conversations: () => null, set_chat_history: () => null, set_voice_state: () => null });
    useBridge(fake.bridge);
    const done: string[] = [];
    const store = new SocialStore(scriptedService(oneFriend, done));
    await store.connect();
    fake.emit('mod-chat-action', { action: 'chat-conversations', payload: {} });
    fake.emit('mod-chat-action', { action: 'chat-history', payload: { conversation_id: 'c1', limit: 60 } });
    fake.emit('mod-chat-action', { action: 'chat-send', payload: { body: 'hi' } });
    fake.emit('mod-voice-action', { action: 'join', username: '', session_id: 's', muted: null, deafened: null, held: null, target: '', kind: '' });
    await settled();
    await settled();
    expect(fake.named('set_chat_conversations').map((call) => call.args)).toEqual([{ conversations: [{ id: 'c1' }] }]);
    expect(fake.named('set_chat_history').map((call) => call.args)).toEqual([
      { conversationId: 'c1', messages: [{ id: 'm1', conversation_id: 'c1', created_at: 60 }] },
    ]);
    expect(done).toEqual(['chat-send']);
    expect(fake.named('set_voice_state').map((call) => (call.args as { state: VoiceState }).state.in_call)).toEqual([true]);
    expect(store.error).toBeNull();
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
