// What the in-game mod does through the launcher, and the social panels beside it. The mod's
// polls are answered by the core from caches this store fills from the social service: the
// friends and online players on every refresh the core asks for, conversations and history on
// the mod's reads, the voice state after every voice action. What the mod asks for is carried out
// with the service and listed with its outcome.

import { errorText, invoke, listen } from '../bridge/client';
import type {
  ChatActionEvent,
  FriendActionEvent,
  FriendsListData,
  JoinRequestResponse,
  LanPortPayload,
  ModPresencePayload,
  PresenceRoster,
  ProximityPosePayload,
  UsernamePayload,
  VoiceActionPayload,
  VoiceState,
  WorldInvite,
} from '../bridge/social_records';
import {
  NOT_CONNECTED,
  notConnectedService,
  registeredService,
  type FriendAction,
  type SocialService,
  type WorldAction,
} from './social_service';
import { Coalesced, friendLists, Latest, mergeMessages, recordList, rosterUuids, usableInvites, type ChatMessage } from '../lib/social';

export { completeService, NOT_CONNECTED, notConnectedService, type SocialService } from './social_service';

export const LAN_IPC_LOG_LIMIT = 200;
export const MOD_ACTION_LIMIT = 50;
// Messages asked for when the player opens a conversation; the core serves the mod at most 80.
export const HISTORY_PAGE = 60;

export type ActionState = 'running' | 'done' | 'failed';

// One thing the mod asked for, as the panels list it.
export interface ModAction {
  kind: string; // the event without its "mod-" prefix, or the chat or voice action
  username: string;
  detail: string;
  state: ActionState;
}

// Where on the screen an error belongs; "link", the in-game link itself, shows on the Mods screen.
export type SocialPlace = 'friends' | 'online' | 'chat' | 'voice' | 'invites' | 'link';

const worldEvents = [
  'mod-invite-to-world',
  'mod-request-join',
  'mod-accept-world-invite',
  'mod-reject-world-invite',
  'mod-revoke-world-invite',
] as const;

const emptyFriends = (): FriendsListData => ({ friends: [], incoming: [], outgoing: [], blocked: [] });

function bareVoiceAction(action: string): VoiceActionPayload {
  return { action, username: '', session_id: '', muted: null, deafened: null, held: null, target: '', kind: '' };
}

function newSession(): number {
  return Math.floor(Math.random() * 2 ** 31) + 1;
}

export class SocialStore {
  presence = $state<ModPresencePayload | null>(null);
  lanWorld = $state<LanPortPayload | null>(null);
  log = $state<string[]>([]);
  actions = $state<ModAction[]>([]);
  friends = $state<FriendsListData>(emptyFriends());
  // False until the service's friends came back once.
  friendsKnown = $state(false);
  roster = $state<PresenceRoster | null>(null);
  conversations = $state<unknown[]>([]);
  openConversation = $state<string | null>(null);
  messages = $state<Record<string, ChatMessage[]>>({});
  voice = $state<VoiceState | null>(null);
  invites = $state<WorldInvite[]>([]);
  busy = $state<string | null>(null);
  error = $state<string | null>(null);
  errorAt = $state<SocialPlace | null>(null);
  // True once every event is listened to, so nothing the mod sends from then on is missed.
  ready = $state(false);

  private listening = false;
  private rosterAnswers = new Latest();
  private conversationAnswers = new Latest();
  private historyAnswers = new Map<string, Latest>();
  private voiceAnswers = new Latest();
  private inviteAnswers = new Latest();
  // Invites the mod was told of, so each reaches the game once.
  private notified = new Set<string>();
  // The roster's session: the core ignores an update older than the last one of a session.
  private session = newSession();
  // The mod asks on every poll of /friends; the service is asked at most once at a time.
  private refreshes = new Coalesced(() => this.refreshNow());

  constructor(private service: SocialService = notConnectedService) {}

  get connected(): boolean {
    return this.service.connected;
  }

  useService(service: SocialService): void {
    this.service = service;
    this.session = newSession();
    this.rosterAnswers = new Latest();
  }

  async connect(): Promise<void> {
    if (this.listening) return;
    this.listening = true;
    await Promise.all([
      listen('lan-ipc:log', (line) => this.addLog(line)),
      listen('minecraft-lan-opened', (world) => (this.lanWorld = world)),
      listen('mod-presence', (presence) => (this.presence = presence)),
      listen('mod-refresh-friends', () => void this.refreshFriends()),
      listen('mod-friend-action', (event) => void this.modFriendAction(event)),
      listen('mod-chat-action', (event) => void this.modChatAction(event)),
      listen('mod-voice-action', (payload) => void this.modVoiceAction(payload)),
      listen('mod-voice-pose', (pose) => this.takePose(pose)),
      listen('mod-diagnose-status', () => void this.answerStatusCheck()),
      listen('mod-respond-join-request', (answer: JoinRequestResponse) =>
        void this.modWorldAction('respond-join-request', answer.username, answer.accept),
      ),
      ...worldEvents.map((name) =>
        listen(name, (payload: UsernamePayload) => void this.modWorldAction(name.slice(4) as WorldAction, payload.username)),
      ),
    ]);
    this.ready = true;
  }

  // Hands the service's friends and online players to the core, where the mod's next polls
  // find them. Without a service the caches stay as they are: empty, and the roster unsynced.
  refreshFriends(): Promise<void> {
    if (!this.service.connected) return Promise.resolve();
    return this.refreshes.run();
  }

  private async refreshNow(): Promise<void> {
    await Promise.all([
      this.run('friends', async () => {
        const data = friendLists(await this.service.friends());
        this.friends = data;
        this.friendsKnown = true;
        await invoke('set_friends_cache', { data });
      }),
      this.refreshOnline(),
      this.refreshInvites(),
    ]);
  }

  // The mod learns of an invite only through a notice: each new one is queued for it once, and
  // again on a later refresh if queueing it failed.
  async refreshInvites(): Promise<void> {
    if (!this.service.connected) return;
    await this.run('invites', async () => {
      const ticket = this.inviteAnswers.ask();
      const invites = usableInvites(await this.service.invites());
      if (!this.inviteAnswers.take(ticket)) return;
      this.invites = invites;
      const pending = new Set(invites.map((invite) => invite.id));
      for (const id of this.notified) if (!pending.has(id)) this.notified.delete(id);
      let failed: unknown = null;
      for (const invite of invites) {
        if (this.notified.has(invite.id)) continue;
        // Marked before the push, so a refresh that overlaps this one does not queue it too.
        this.notified.add(invite.id);
        try {
          await this.notifyInvite(invite);
        } catch (failure) {
          this.notified.delete(invite.id);
          failed ??= failure;
        }
      }
      if (failed !== null) throw failed;
    });
  }

  private notifyInvite(invite: WorldInvite): Promise<unknown> {
    return invoke('push_mod_notification', {
      kind: 'world-invite',
      message: `${invite.from} invites you to ${invite.world_name}`,
      from: invite.from,
      worldName: invite.world_name,
      joinHost: invite.join_host ?? null,
      joinPort: invite.join_port ?? null,
      ready: invite.ready ?? null,
      inviteId: invite.id,
    });
  }

  // The player answers an invite in the panel, as the mod's accept and reject routes would.
  async answerInvite(invite: WorldInvite, accept: boolean): Promise<boolean> {
    const kind: WorldAction = accept ? 'accept-world-invite' : 'reject-world-invite';
    return this.run('invites', async () => {
      await this.worldActionLogged(kind, invite.from);
      await this.refreshInvites();
    }, `${kind} ${invite.id}`);
  }

  async refreshOnline(): Promise<void> {
    if (!this.service.connected) return;
    await this.run('online', async () => {
      // The generation is taken when asking, so an answer that comes back late is stale.
      const generation = this.rosterAnswers.ask();
      const uuids = recordList(await this.service.online());
      if (!this.rosterAnswers.take(generation)) return;
      const roster: PresenceRoster = { synced: true, generation, session: this.session, uuids: rosterUuids(uuids) };
      this.roster = roster;
      await invoke('set_presence_roster', { data: roster });
    });
  }

  // The player's own friend actions from the panels.
  async friendAction(action: FriendAction, username: string): Promise<boolean> {
    const name = username.trim();
    if (name === '') return this.refuse('friends', 'Type a player name first.');
    return this.run('friends', async () => {
      await this.service.friendAction(action, name);
      await this.refreshFriends();
    }, `${action} ${name}`);
  }

  async loadConversations(): Promise<void> {
    await this.run('chat', async () => {
      const ticket = this.conversationAnswers.ask();
      const conversations = recordList(await this.service.conversations());
      if (!this.conversationAnswers.take(ticket)) return;
      this.conversations = conversations;
      await invoke('set_chat_conversations', { conversations });
    });
  }

  async showConversation(id: string): Promise<void> {
    this.openConversation = id;
    await this.run('chat', () => this.loadHistory(id, HISTORY_PAGE));
  }

  async sendMessage(body: string): Promise<boolean> {
    const id = this.openConversation;
    if (id === null) return this.refuse('chat', 'Open a conversation first.');
    if (body.trim() === '') return this.refuse('chat', 'Type a message first.');
    return this.run('chat', async () => {
      await this.service.chatAction('chat-send', { conversation_id: id, body });
      await this.loadHistory(id, HISTORY_PAGE);
    }, 'chat-send');
  }

  async createGroup(name: string, members: string[]): Promise<boolean> {
    const named = members.map((member) => member.trim()).filter((member) => member !== '');
    if (name.trim() === '') return this.refuse('chat', 'Give the group a name.');
    return this.run('chat', async () => {
      await this.service.chatAction('group-create', { name: name.trim(), members: named });
      await this.loadConversations();
    }, 'group-create');
  }

  // Group actions on the open conversation; the conversation list changes with them.
  async groupAction(action: 'group-invite' | 'group-leave' | 'group-kick', username = ''): Promise<boolean> {
    const id = this.openConversation;
    if (id === null) return this.refuse('chat', 'Open a conversation first.');
    const name = username.trim();
    if (action !== 'group-leave' && name === '') return this.refuse('chat', 'Type a player name first.');
    return this.run('chat', async () => {
      await this.service.chatAction(action, action === 'group-leave' ? { conversation_id: id } : { conversation_id: id, username: name });
      if (action === 'group-leave') this.openConversation = null;
      await this.loadConversations();
    }, action);
  }

  async loadVoice(): Promise<void> {
    await this.run('voice', async () => {
      this.voice = await invoke('get_voice_state');
    });
  }

  async voiceAction(fields: Partial<VoiceActionPayload> & { action: string }): Promise<boolean> {
    return this.run('voice', () => this.carryVoice({ ...bareVoiceAction(fields.action), ...fields }), `voice-${fields.action}`);
  }

  private async carryVoice(payload: VoiceActionPayload): Promise<void> {
    const ticket = this.voiceAnswers.ask();
    const answer = await this.service.voiceAction(payload);
    if (!this.voiceAnswers.take(ticket)) return;
    // The position and the players near by are the mod's: the last pose stays, or the core would
    // hold zeros until the next one.
    const held = this.voice ?? (await invoke('get_voice_state').catch(() => null));
    const state = held ? { ...answer, self_x: held.self_x, self_y: held.self_y, self_z: held.self_z, nearby: held.nearby } : answer;
    this.voice = state;
    await invoke('set_voice_state', { state });
  }

  private async loadHistory(id: string, limit: number): Promise<void> {
    let answers = this.historyAnswers.get(id);
    if (!answers) this.historyAnswers.set(id, (answers = new Latest()));
    const ticket = answers.ask();
    const messages = recordList(await this.service.history(id, limit));
    if (!answers.take(ticket)) return;
    this.messages[id] = mergeMessages(this.messages[id] ?? [], messages);
    await invoke('set_chat_history', { conversationId: id, messages });
  }

  private async modFriendAction(event: FriendActionEvent): Promise<void> {
    const action = this.addAction(event.action, event.username, '');
    await this.carry(action, 'friends', async () => {
      await this.service.friendAction(event.action, event.username);
      await this.refreshFriends();
    });
  }

  // The mod's reads ask for "chat-conversations" and "chat-history"; everything else is an action.
  private async modChatAction(event: ChatActionEvent): Promise<void> {
    if (event.action === 'chat-conversations') {
      if (this.service.connected) await this.loadConversations();
      return;
    }
    if (event.action === 'chat-history') {
      const asked = event.payload as { conversation_id: string; limit: number };
      if (this.service.connected) await this.run('chat', () => this.loadHistory(asked.conversation_id, asked.limit));
      return;
    }
    const action = this.addAction(event.action, '', '');
    await this.carry(action, 'chat', async () => {
      await this.service.chatAction(event.action, event.payload);
      // What the action changed reaches the caches, so the mod's next read shows it.
      const id = (event.payload as { conversation_id?: unknown } | null)?.conversation_id;
      if (event.action.startsWith('group-')) await this.loadConversations();
      else if (typeof id === 'string' && id !== '') await this.loadHistory(id, HISTORY_PAGE);
    });
  }

  private async modVoiceAction(payload: VoiceActionPayload): Promise<void> {
    const action = this.addAction(`voice-${payload.action}`, payload.username, payload.target);
    await this.carry(action, 'voice', () => this.carryVoice(payload));
  }

  // The mod's status check is answered as a notice, the one way to the game that is not a cache.
  private async answerStatusCheck(): Promise<void> {
    const action = this.addAction('diagnose-status', '', '');
    const status = { social_connected: this.service.connected, friends_known: this.friendsKnown, voice_known: this.voice !== null };
    await this.carry(action, 'link', async () => {
      await invoke('push_mod_notification', {
        kind: 'status-check',
        message: this.service.connected ? 'The launcher and its social service are ready.' : `The launcher is ready. ${NOT_CONNECTED}`,
        payload: JSON.stringify(status),
      });
    });
  }

  // The core already keeps the pose; the panel shows it without asking.
  private takePose(pose: ProximityPosePayload): void {
    if (!this.voice) return;
    this.voice = { ...this.voice, self_x: pose.x, self_y: pose.y, self_z: pose.z, nearby: pose.nearby };
  }

  private async modWorldAction(kind: WorldAction, username: string, accept?: boolean): Promise<void> {
    const detail = accept === undefined ? '' : accept ? 'accepted' : 'declined';
    const action = this.addAction(kind, username, detail);
    await this.carry(action, 'invites', () => this.worldActionLogged(kind, username, accept));
  }

  // Carried out with the service and kept in the world-invite log: a line when it went
  // through, the last-error file when it did not. The log's own failure shows only then.
  private async worldActionLogged(kind: WorldAction, username: string, accept?: boolean): Promise<void> {
    const what = `${kind} ${username.trim()}${accept === undefined ? '' : accept ? ' (accepted)' : ' (declined)'}`;
    try {
      await this.service.worldAction(kind, username, accept);
    } catch (failure) {
      const error = errorText(failure);
      await invoke('write_world_invite_last_error', { stage: kind, error, state: JSON.stringify({ username, accept }) }).catch(() => {});
      throw failure;
    }
    try {
      await invoke('append_world_invite_log', { level: 'INFO', message: `${what} carried out` });
    } catch (failure) {
      this.refuse('invites', `The world-invite log could not be written: ${errorText(failure)}`);
    }
  }

  private async carry(action: ModAction, place: SocialPlace, work: () => Promise<void>): Promise<boolean> {
    const done = await this.run(place, work);
    action.state = done ? 'done' : 'failed';
    return done;
  }

  // Runs `work`, with `busy` naming it when a name is given; a failure shows at `place`, and so
  // does what the work itself refused on the way.
  private async run(place: SocialPlace, work: () => Promise<void>, busy?: string): Promise<boolean> {
    if (busy) this.busy = busy;
    if (this.errorAt === place) this.error = null;
    try {
      await work();
      return true;
    } catch (failure) {
      return this.refuse(place, errorText(failure));
    } finally {
      if (busy && this.busy === busy) this.busy = null;
    }
  }

  private refuse(place: SocialPlace, text: string): false {
    this.error = text;
    this.errorAt = place;
    return false;
  }

  private addAction(kind: string, username: string, detail: string): ModAction {
    this.actions = [...this.actions, { kind, username, detail, state: 'running' as ActionState }].slice(-MOD_ACTION_LIMIT);
    return this.actions[this.actions.length - 1];
  }

  private addLog(line: string): void {
    this.log = [...this.log, line].slice(-LAN_IPC_LOG_LIMIT);
  }
}

export const social = new SocialStore(registeredService());
