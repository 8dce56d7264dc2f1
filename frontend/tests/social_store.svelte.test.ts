import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { FriendsListData, PresenceRoster, VoiceActionPayload, VoiceState, WorldInvite } from '../src/bridge/social_records';
import { Coalesced, entryName, Latest, mergeMessages, normalizeUuid, NOT_A_RECORD, rosterUuids } from '../src/lib/social';
import {
  completeService,
  LAN_IPC_LOG_LIMIT,
  MOD_ACTION_LIMIT,
  NOT_CONNECTED,
  SocialStore,
  type SocialService,
} from '../src/stores/social.svelte';
import { fakeBridge, settled } from './support/fake_bridge';

afterEach(() => useBridge(undefined));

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
const alexUuid = '0123456789abcdef0123456789abcdef';

// A service that answers at once and writes down what it was asked to do.
function scriptedService(done: string[] = [], overrides: Partial<SocialService> = {}): SocialService {
  return completeService({
    connected: true,
    friends: async () => oneFriend,
    friendAction: async (action, username) => void done.push(`${action} ${username}`),
    online: async () => [alexUuid.toUpperCase(), 'not a uuid'],
    conversations: async () => [{ id: 'c1' }],
    history: async (id, limit) => [{ id: 'm1', conversation_id: id, created_at: limit }],
    chatAction: async (action) => void done.push(action),
    voiceAction: async (payload) => ({ ...quietVoice, in_call: payload.action === 'join' }),
    worldAction: async (action, username, accept) => void done.push(`${action} ${username}${accept === undefined ? '' : ` ${accept}`}`),
    invites: async () => [],
    ...overrides,
  });
}

function held<T>() {
  let resolve: (value: T) => void = () => {};
  let reject: (reason: unknown) => void = () => {};
  const promise = new Promise<T>((yes, no) => ((resolve = yes), (reject = no)));
  return { answer: () => promise, resolve, reject };
}

// A bridge that takes every cache command the store sends.
function cachingBridge(extra: Record<string, (args: unknown) => unknown> = {}) {
  const fake = fakeBridge({
    set_friends_cache: () => null,
    set_presence_roster: () => null,
    set_chat_conversations: () => null,
    set_chat_history: () => null,
    set_voice_state: () => null,
    get_voice_state: () => quietVoice,
    append_world_invite_log: () => null,
    push_mod_notification: () => ({}),
    write_world_invite_last_error: () => '/logs/world-invite-last-error.txt',
    ...extra,
  });
  useBridge(fake.bridge);
  return fake;
}

async function connected(service: SocialService) {
  const store = new SocialStore(service);
  await store.connect();
  return store;
}

const listed = (store: SocialStore) => store.actions.map((a) => `${a.kind} ${a.username}${a.detail ? ` (${a.detail})` : ''}: ${a.state}`);

describe('the in-game link as the page sees it', () => {
  it('shows the presence, the opened world and a bounded log', async () => {
    const fake = fakeBridge({});
    useBridge(fake.bridge);
    const store = await connected(completeService({}));
    fake.emit('mod-presence', { state: 'playing', detail: 'Survival', version: '1.21', joinable: true });
    fake.emit('minecraft-lan-opened', { port: 25565, world_name: 'Welt' });
    for (let i = 0; i < LAN_IPC_LOG_LIMIT + 5; i++) fake.emit('lan-ipc:log', `line ${i}`);
    expect(store.presence?.detail).toBe('Survival');
    expect(store.lanWorld).toEqual({ port: 25565, world_name: 'Welt' });
    expect(store.log).toHaveLength(LAN_IPC_LOG_LIMIT);
    expect(store.log[0]).toBe('line 5');
  });

  it('keeps the newest of the actions the game asked for', async () => {
    const fake = cachingBridge();
    const store = await connected(scriptedService());
    for (let i = 0; i < MOD_ACTION_LIMIT + 3; i++) fake.emit('mod-request-join', { username: `P${i}` });
    await settled();
    expect(store.actions).toHaveLength(MOD_ACTION_LIMIT);
    expect(store.actions[0].username).toBe('P3');
    expect(store.actions.every((action) => action.state === 'done')).toBe(true);
  });
});

describe('refreshes the core asks for', () => {
  it('hands the service friends and its online players, as the core keeps them, to the caches', async () => {
    const fake = cachingBridge();
    const store = await connected(scriptedService());
    fake.emit('mod-refresh-friends', 'empty-cache');
    await settled();
    expect(fake.named('set_friends_cache').map((call) => call.args)).toEqual([{ data: oneFriend }]);
    const [roster] = fake.named('set_presence_roster').map((call) => (call.args as { data: PresenceRoster }).data);
    expect(roster).toMatchObject({ synced: true, generation: 1, uuids: ['01234567-89ab-cdef-0123-456789abcdef'] });
    expect(roster.session).toBeGreaterThan(0);
    expect(store.friendsKnown).toBe(true);
  });

  it('drops an online roster that comes back after a later one', async () => {
    const fake = cachingBridge();
    const online = [held<string[]>(), held<string[]>()];
    let asked = 0;
    const store = await connected(scriptedService([], { online: () => online[asked++].answer() }));
    const fromPanel = store.refreshOnline();
    const fromMod = store.refreshOnline();
    online[1].resolve([alexUuid]);
    await fromMod;
    online[0].resolve([]);
    await fromPanel;
    const rosters = fake.named('set_presence_roster').map((call) => (call.args as { data: PresenceRoster }).data);
    expect(rosters.map((roster) => roster.generation)).toEqual([2]);
    expect(store.roster?.uuids).toHaveLength(1);
  });

  it('asks the service once more after a refresh however many polls came meanwhile', async () => {
    const fake = cachingBridge();
    const answers = [held<FriendsListData>(), held<FriendsListData>()];
    let asked = 0;
    await connected(scriptedService([], { friends: () => answers[asked++].answer() }));
    for (let i = 0; i < 5; i++) fake.emit('mod-refresh-friends', 'poll');
    answers[0].resolve(oneFriend);
    await settled();
    answers[1].resolve({ ...oneFriend, blocked: ['Z'] });
    await settled();
    expect(asked).toBe(2);
    expect(fake.named('set_friends_cache').map((call) => (call.args as { data: FriendsListData }).data.blocked)).toEqual([[], ['Z']]);
  });

  it('fills nothing without a service and says so where the action was taken', async () => {
    const fake = cachingBridge();
    const store = await connected(completeService({}));
    fake.emit('mod-refresh-friends', 'poll');
    fake.emit('mod-friend-action', { action: 'block-user', username: 'X' });
    fake.emit('mod-chat-action', { action: 'chat-conversations', payload: {} });
    await settled();
    expect(fake.named('set_friends_cache')).toHaveLength(0);
    expect(fake.named('set_presence_roster')).toHaveLength(0);
    expect(fake.named('set_chat_conversations')).toHaveLength(0);
    expect(store.connected).toBe(false);
    expect(store.error).toBe(NOT_CONNECTED);
    expect(store.errorAt).toBe('friends');
    expect(listed(store)).toEqual(['block-user X: failed']);
  });

  it('answers the chat reads with the limit the mod asked for', async () => {
    const fake = cachingBridge();
    const store = await connected(scriptedService());
    fake.emit('mod-chat-action', { action: 'chat-conversations', payload: {} });
    fake.emit('mod-chat-action', { action: 'chat-history', payload: { conversation_id: 'c1', limit: 80 } });
    await settled();
    expect(fake.named('set_chat_conversations').map((call) => call.args)).toEqual([{ conversations: [{ id: 'c1' }] }]);
    expect(fake.named('set_chat_history').map((call) => call.args)).toEqual([
      { conversationId: 'c1', messages: [{ id: 'm1', conversation_id: 'c1', created_at: 80 }] },
    ]);
    expect(store.actions).toHaveLength(0);
  });
});

describe('what the game asks for', () => {
  it('carries out friend, chat and voice actions and brings the caches up to date after them', async () => {
    const fake = cachingBridge();
    const done: string[] = [];
    const store = await connected(scriptedService(done));
    fake.emit('mod-friend-action', { action: 'send-request', username: 'Steve' });
    fake.emit('mod-chat-action', { action: 'chat-send', payload: { conversation_id: 'c9', body: 'hi' } });
    fake.emit('mod-chat-action', { action: 'group-create', payload: { name: 'G' } });
    const join: VoiceActionPayload = { action: 'join', username: '', session_id: 's', muted: null, deafened: null, held: null, target: '', kind: '' };
    fake.emit('mod-voice-action', join);
    await settled();
    await settled();
    expect(done).toEqual(['send-request Steve', 'chat-send', 'group-create']);
    expect(fake.named('set_friends_cache')).toHaveLength(1);
    expect(fake.named('set_chat_history').map((call) => (call.args as { conversationId: string }).conversationId)).toEqual(['c9']);
    expect(fake.named('set_chat_conversations')).toHaveLength(1);
    expect(fake.named('set_voice_state').map((call) => (call.args as { state: VoiceState }).state.in_call)).toEqual([true]);
    expect(store.voice?.in_call).toBe(true);
    expect(listed(store)).toEqual(['send-request Steve: done', 'chat-send : done', 'group-create : done', 'voice-join : done']);
    expect(store.error).toBeNull();
  });

  it('logs each world action carried out and writes the last error of one that failed', async () => {
    const fake = cachingBridge();
    const done: string[] = [];
    const store = await connected(
      scriptedService(done, {
        worldAction: async (action, username, accept) => {
          if (action === 'reject-world-invite') throw new Error('invite expired');
          done.push(`${action} ${username} ${accept}`);
        },
      }),
    );
    fake.emit('mod-invite-to-world', { username: 'Steve' });
    fake.emit('mod-respond-join-request', { username: ' Bo', accept: true });
    fake.emit('mod-reject-world-invite', { username: 'Cy' });
    await settled();
    expect(done).toEqual(['invite-to-world Steve undefined', 'respond-join-request  Bo true']);
    expect(fake.named('append_world_invite_log').map((call) => call.args)).toEqual([
      { level: 'INFO', message: 'invite-to-world Steve carried out' },
      { level: 'INFO', message: 'respond-join-request Bo (accepted) carried out' },
    ]);
    expect(fake.named('write_world_invite_last_error').map((call) => call.args)).toEqual([
      { stage: 'reject-world-invite', error: 'invite expired', state: '{"username":"Cy"}' },
    ]);
    expect(listed(store)).toEqual([
      'invite-to-world Steve: done',
      'respond-join-request  Bo (accepted): done',
      'reject-world-invite Cy: failed',
    ]);
    expect(store.errorAt).toBe('invites');
  });

  it('answers the status check with a notice that says whether the social service is there', async () => {
    const fake = cachingBridge();
    const without = await connected(completeService({}));
    fake.emit('mod-diagnose-status', 'queued');
    await settled();
    useBridge(undefined);
    const withService = cachingBridge();
    await connected(scriptedService());
    withService.emit('mod-diagnose-status', 'queued');
    await settled();
    const notices = [...fake.named('push_mod_notification'), ...withService.named('push_mod_notification')].map(
      (call) => call.args as { kind: string; message: string; payload: string },
    );
    expect(notices.map((notice) => notice.kind)).toEqual(['status-check', 'status-check']);
    expect(notices[0].message).toBe(`The launcher is ready. ${NOT_CONNECTED}`);
    expect(JSON.parse(notices[0].payload)).toEqual({ social_connected: false, friends_known: false, voice_known: false });
    expect(JSON.parse(notices[1].payload).social_connected).toBe(true);
    expect(listed(without)).toEqual(['diagnose-status : done']);
  });

  it('keeps the pose the mod posted through the voice states the service answers', async () => {
    const fake = cachingBridge();
    const store = await connected(scriptedService([], { voiceAction: async () => ({ ...quietVoice, in_call: true, self_x: 0, nearby: [] }) }));
    await store.loadVoice();
    const nearby = [{ name: 'Alex', uuid: '', distance: 4.5, x: 1, y: 2, z: 3 }];
    fake.emit('mod-voice-pose', { x: 10, y: 64, z: -3, nearby, in_world: true });
    expect(store.voice).toMatchObject({ self_x: 10, self_y: 64, self_z: -3, nearby, walkie_target: 'all' });
    await store.voiceAction({ action: 'join' });
    const [sent] = fake.named('set_voice_state').map((call) => (call.args as { state: VoiceState }).state);
    expect(sent).toMatchObject({ in_call: true, self_x: 10, self_y: 64, self_z: -3, nearby });
  });

  it('reads the pose the core holds when the page has none yet', async () => {
    const nearby = [{ name: 'Bo', uuid: '', distance: 2, x: 0, y: 0, z: 0 }];
    const fake = cachingBridge({ get_voice_state: () => ({ ...quietVoice, self_y: 70, nearby }) });
    const store = await connected(scriptedService());
    fake.emit('mod-voice-action', { action: 'join', username: '', session_id: '', muted: null, deafened: null, held: null, target: '', kind: '' });
    await settled();
    await settled();
    expect(fake.named('set_voice_state').map((call) => (call.args as { state: VoiceState }).state)).toMatchObject([{ in_call: true, self_y: 70, nearby }]);
    expect(store.voice?.self_y).toBe(70);
  });
});

describe('world invites from the service', () => {
  const island: WorldInvite = { id: 'i1', from: 'Alex', world_name: 'Island', join_host: '10.0.0.2', join_port: 25565, ready: true };
  const cave: WorldInvite = { id: 'i2', from: 'Bo', world_name: 'Cave' };

  it('tells the mod of each invite once, and again only after queueing it failed', async () => {
    let refuseNext = true;
    const fake = cachingBridge({
      push_mod_notification: (args) => {
        if ((args as { inviteId: string }).inviteId === 'i2' && refuseNext) {
          refuseNext = false;
          throw 'queue gone';
        }
        return {};
      },
    });
    const store = await connected(scriptedService([], { invites: async () => [island, cave] }));
    await store.refreshInvites();
    expect(store.errorAt).toBe('invites');
    await store.refreshInvites();
    await store.refreshInvites();
    const pushed = fake.named('push_mod_notification').map((call) => call.args as Record<string, unknown>);
    expect(pushed.map((args) => args.inviteId)).toEqual(['i1', 'i2', 'i2']);
    expect(pushed[0]).toEqual({
      kind: 'world-invite',
      message: 'Alex invites you to Island',
      from: 'Alex',
      worldName: 'Island',
      joinHost: '10.0.0.2',
      joinPort: 25565,
      ready: true,
      inviteId: 'i1',
    });
    expect(pushed[1]).toMatchObject({ joinHost: null, joinPort: null, ready: null });
    expect(store.invites).toHaveLength(2);
  });

  it('tells the mod once of an invite that two overlapping refreshes both bring', async () => {
    const push = held<unknown>();
    const fake = cachingBridge({ push_mod_notification: () => push.answer() });
    const store = await connected(scriptedService([], { invites: async () => [island] }));
    const first = store.refreshInvites();
    await settled();
    const second = store.refreshInvites();
    push.resolve({});
    await Promise.all([first, second]);
    expect(fake.named('push_mod_notification')).toHaveLength(1);
  });

  it('tells the mod again of an invite that went and came back', async () => {
    const fake = cachingBridge();
    const answers = [[island], [], [island]];
    const store = await connected(scriptedService([], { invites: async () => answers.shift() ?? [] }));
    for (let i = 0; i < 3; i++) await store.refreshInvites();
    expect(fake.named('push_mod_notification')).toHaveLength(2);
  });

  it('answers an invite from the panel, logs it and reads the invites again', async () => {
    const fake = cachingBridge();
    const done: string[] = [];
    let pending = [island];
    const store = await connected(
      scriptedService(done, {
        invites: async () => pending,
        worldAction: async (action, username) => {
          done.push(`${action} ${username}`);
          pending = [];
        },
      }),
    );
    await store.refreshInvites();
    expect(await store.answerInvite(island, true)).toBe(true);
    expect(done).toEqual(['accept-world-invite Alex']);
    expect(fake.named('append_world_invite_log').map((call) => call.args)).toEqual([
      { level: 'INFO', message: 'accept-world-invite Alex carried out' },
    ]);
    expect(store.invites).toEqual([]);
  });

  it('counts an action carried out even when its log line could not be written, and says so', async () => {
    const fake = cachingBridge({
      append_world_invite_log: () => {
        throw 'create log dir: Permission denied (os error 13)';
      },
    });
    const store = await connected(scriptedService());
    fake.emit('mod-request-join', { username: 'Alex' });
    await settled();
    expect(listed(store)).toEqual(['request-join Alex: done']);
    expect(store.error).toBe('The world-invite log could not be written: create log dir: Permission denied (os error 13)');
    expect(fake.named('write_world_invite_last_error')).toHaveLength(0);
  });
});

describe('the player acting in the panels', () => {
  it('refuses blank input before asking the service', async () => {
    cachingBridge();
    const done: string[] = [];
    const store = await connected(scriptedService(done));
    expect(await store.friendAction('send-request', '   ')).toBe(false);
    expect(store.errorAt).toBe('friends');
    expect(await store.sendMessage('hi')).toBe(false); // no conversation open
    await store.showConversation('c1');
    expect(await store.sendMessage('  ')).toBe(false);
    expect(await store.createGroup(' ', ['a'])).toBe(false);
    expect(done).toEqual([]);
  });

  it('sends a message into the open conversation and shows its history merged', async () => {
    const fake = cachingBridge();
    const done: string[] = [];
    const pages = [
      [{ id: 'b', conversation_id: 'c1', created_at: 2, body: 'second' }, { id: 'a', conversation_id: 'c1', created_at: 1, body: 'first' }],
      [{ id: 'b', conversation_id: 'c1', created_at: 2, body: 'edited' }, { id: 'c', conversation_id: 'c1', created_at: 3, body: 'hi' }],
    ];
    const store = await connected(scriptedService(done, { history: async () => pages.shift() ?? [] }));
    await store.showConversation('c1');
    expect(await store.sendMessage('hi')).toBe(true);
    expect(done).toEqual(['chat-send']);
    expect(store.messages.c1.map((m) => `${m.id} ${m.body}`)).toEqual(['a first', 'b edited', 'c hi']);
    expect(fake.named('set_chat_history')).toHaveLength(2);
    expect(await store.createGroup(' Team ', ['Alex', ' ', ' Bo '])).toBe(true);
    expect(fake.named('set_chat_conversations')).toHaveLength(1);
  });

  it('acts on the open group and reads the conversations again; leaving closes it', async () => {
    const fake = cachingBridge();
    const asked: [string, unknown][] = [];
    const store = await connected(scriptedService([], { chatAction: async (action, payload) => void asked.push([action, payload]) }));
    expect(await store.groupAction('group-leave')).toBe(false); // nothing open
    await store.showConversation('g1');
    expect(await store.groupAction('group-invite', '  ')).toBe(false);
    expect(await store.groupAction('group-invite', ' Bo ')).toBe(true);
    expect(await store.groupAction('group-leave')).toBe(true);
    expect(asked).toEqual([
      ['group-invite', { conversation_id: 'g1', username: 'Bo' }],
      ['group-leave', { conversation_id: 'g1' }],
    ]);
    expect(store.openConversation).toBeNull();
    expect(fake.named('set_chat_conversations')).toHaveLength(2);
  });

  it('fills a voice action out to the whole record the service expects', async () => {
    cachingBridge();
    const asked: VoiceActionPayload[] = [];
    const store = await connected(scriptedService([], { voiceAction: async (payload) => (asked.push(payload), quietVoice) }));
    expect(await store.voiceAction({ action: 'mute', muted: true })).toBe(true);
    expect(asked).toEqual([{ action: 'mute', username: '', session_id: '', muted: true, deafened: null, held: null, target: '', kind: '' }]);
  });
});

describe('a service that lacks a part', () => {
  it('refuses that part in words instead of failing on a missing function', async () => {
    const fake = cachingBridge();
    const store = await connected(completeService({ connected: true, friends: async () => oneFriend }));
    fake.emit('mod-refresh-friends', 'poll');
    fake.emit('mod-voice-action', { action: 'mute', username: '', session_id: '', muted: true, deafened: null, held: null, target: '', kind: '' });
    await settled();
    expect(fake.named('set_friends_cache')).toHaveLength(1);
    expect(fake.named('set_voice_state')).toHaveLength(0);
    expect(store.error).toBe(NOT_CONNECTED);
  });
});

describe('a service answering with something else than its records', () => {
  it.each([
    ['friends', 'set_friends_cache', { friends: async () => undefined }, (store: SocialStore) => store.refreshFriends()],
    ['online', 'set_presence_roster', { online: async () => 'nobody' }, (store: SocialStore) => store.refreshOnline()],
    ['chat', 'set_chat_conversations', { conversations: async () => ({}) }, (store: SocialStore) => store.loadConversations()],
    ['chat', 'set_chat_history', { history: async () => null }, (store: SocialStore) => store.showConversation('c1')],
    ['invites', 'push_mod_notification', { invites: async () => 'none' }, (store: SocialStore) => store.refreshInvites()],
  ] as const)('is refused at %s and reaches no %s', async (place, command, broken, act) => {
    const fake = cachingBridge();
    const store = await connected(scriptedService([], broken as unknown as Partial<SocialService>));
    await act(store);
    expect(fake.named(command)).toHaveLength(0);
    expect(store.error).toBe(NOT_A_RECORD);
    expect(store.errorAt).toBe(place);
  });

  it('takes lists a friends answer leaves out as empty, and invites without an id or sender not at all', async () => {
    const fake = cachingBridge();
    const store = await connected(
      scriptedService([], {
        friends: async () => ({ friends: ['A'], incoming: 'x' }) as unknown as FriendsListData,
        invites: async () => [{ id: '', from: 'A', world_name: 'W' }, { id: 'i', world_name: 'W' }, null, { id: 'ok', from: 'B', world_name: 'W' }] as unknown as WorldInvite[],
      }),
    );
    await store.refreshFriends();
    expect(fake.named('set_friends_cache').map((call) => call.args)).toEqual([{ data: { friends: ['A'], incoming: [], outgoing: [], blocked: [] } }]);
    expect(store.invites.map((invite) => invite.id)).toEqual(['ok']);
  });
});

describe('the records the panels read', () => {
  it.each([
    ['0123456789ABCDEF0123456789ABCDEF', '01234567-89ab-cdef-0123-456789abcdef'],
    [' 01234567-89ab-cdef-0123-456789abcdef ', '01234567-89ab-cdef-0123-456789abcdef'],
    ['0123456789abcdef0123456789abcde', null],
    ['0123456789abcdef0123456789abcdef0', null],
    ['0123456789abcdef0123456789abcdeg', null],
    ['', null],
  ])('normalizes the UUID %j', (text, normal) => {
    expect(normalizeUuid(text)).toBe(normal);
  });

  it('keeps a roster of valid UUIDs once each, in byte order', () => {
    expect(rosterUuids(['ffffffffffffffffffffffffffffffff', '00000000-0000-0000-0000-000000000001', '00000000000000000000000000000001', 'x'])).toEqual([
      '00000000-0000-0000-0000-000000000001',
      'ffffffff-ffff-ffff-ffff-ffffffffffff',
    ]);
  });

  it.each([
    ['Steve', 'Steve'],
    [{ username: 'Alex', name: 'ignored' }, 'Alex'],
    [{ username: ' ', name: 'Bo' }, 'Bo'],
    [{ player: 'Cy' }, 'Cy'],
    [{ id: 7 }, ''],
    [42, ''],
    [null, ''],
  ])('names the entry %j', (entry, name) => {
    expect(entryName(entry)).toBe(name);
  });

  it('merges messages by id, oldest first by time then id, as the core sorts them', () => {
    const merged = mergeMessages(
      [{ id: 'x', created_at: '4x', body: 'zero' }, { id: 'm', created_at: 5, body: 'old' }],
      [{ id: 'm', created_at: 5, body: 'new' }, { id: 'b', created_at: '42' }, { id: 'a', created_at: 42 }, { created_at: 1 }, { id: '', created_at: 1 }],
    );
    expect(merged.map((m) => m.id)).toEqual(['x', 'm', 'a', 'b']);
    expect(merged[1].body).toBe('new');
  });

  it('runs work once at a time, with one more run for every burst of calls meanwhile', async () => {
    const runs: ReturnType<typeof held<void>>[] = [];
    const coalesced = new Coalesced(() => {
      runs.push(held<void>());
      return runs[runs.length - 1].answer();
    });
    const first = coalesced.run();
    const during = [coalesced.run(), coalesced.run()];
    expect(during[0]).toBe(during[1]); // a burst shares one queued run
    expect(runs).toHaveLength(1);
    runs[0].reject(new Error('failed'));
    await expect(first).rejects.toThrow('failed');
    await settled();
    expect(runs).toHaveLength(2); // a failed run still lets the queued one go
    const later = coalesced.run(); // while the second runs: queued behind it
    expect(runs).toHaveLength(2);
    runs[1].resolve();
    await Promise.all(during);
    await settled();
    expect(runs).toHaveLength(3);
    runs[2].resolve();
    await later;
  });

  it('takes an answer only when no later one was taken', () => {
    const latest = new Latest();
    const first = latest.ask();
    const second = latest.ask();
    expect(latest.take(second)).toBe(true);
    expect(latest.take(first)).toBe(false);
    expect(latest.take(latest.ask())).toBe(true);
  });
});
