// What the in-game mod does through the launcher: its presence, an opened LAN world, the
// receiver's log, and the social actions it asks for. The friends cache the mod polls is
// filled from the social service whenever the core asks for a refresh.

import { errorText, invoke, listen } from '../bridge/client';
import type {
  ChatActionEvent,
  FriendsListData,
  JoinRequestResponse,
  LanPortPayload,
  ModPresencePayload,
  UsernamePayload,
  VoiceActionPayload,
  VoiceState,
} from '../bridge/social_records';

export const LAN_IPC_LOG_LIMIT = 200;
export const MOD_ACTION_LIMIT = 50;

// The social backend the front end talks to; it belongs to the maker and is reached only
// through this interface.
export interface SocialService {
  readonly connected: boolean;
  friends(): Promise<FriendsListData>;
  friendAction(action: string, username: string): Promise<void>;
  conversations(): Promise<unknown[]>;
  history(conversationId: string, limit: number): Promise<unknown[]>;
  chatAction(action: string, payload: unknown): Promise<void>;
  // Carries out a voice action and tells the voice state after it.
  voiceAction(payload: VoiceActionPayload): Promise<VoiceState>;
}

export const NOT_CONNECTED = 'The social service is not connected.';

const refuse = () => Promise.reject(NOT_CONNECTED);

export const notConnectedService: SocialService = {
  connected: false,
  friends: refuse,
  friendAction: refuse,
  conversations: refuse,
  history: refuse,
  chatAction: refuse,
  voiceAction: refuse,
};

// One thing the mod asked for, as the panel lists it.
export interface ModAction {
  kind: string; // the event without its "mod-" prefix
  username: string;
  detail: string;
}

const namedActions = [
  'mod-invite-to-world',
  'mod-request-join',
  'mod-accept-world-invite',
  'mod-reject-world-invite',
  'mod-revoke-world-invite',
] as const;

export class SocialStore {
  presence = $state<ModPresencePayload | null>(null);
  lanWorld = $state<LanPortPayload | null>(null);
  log = $state<string[]>([]);
  actions = $state<ModAction[]>([]);
  error = $state<string | null>(null);
  // True once every event is listened to, so nothing the mod sends from then on is missed.
  ready = $state(false);

  private listening = false;

  constructor(private service: SocialService = notConnectedService) {}

  get connected(): boolean {
    return this.service.connected;
  }

  useService(service: SocialService): void {
    this.service = service;
  }

  async connect(): Promise<void> {
    if (this.listening) return;
    this.listening = true;
    await Promise.all([
      listen('lan-ipc:log', (line) => this.addLog(line)),
      listen('minecraft-lan-opened', (world) => (this.lanWorld = world)),
      listen('mod-presence', (presence) => (this.presence = presence)),
      listen('mod-refresh-friends', () => void this.refreshFriends()),
      listen('mod-friend-action', (event) => void this.friendAction(event.action, event.username)),
      listen('mod-chat-action', (event) => void this.chatAction(event)),
      listen('mod-voice-action', (payload) => void this.voiceAction(payload)),
      listen('mod-respond-join-request', (answer: JoinRequestResponse) =>
        this.addAction('respond-join-request', answer.username, answer.accept ? 'accepted' : 'declined'),
      ),
      ...namedActions.map((name) =>
        listen(name, (payload: UsernamePayload) => this.addAction(name.slice(4), payload.username, '')),
      ),
    ]);
    this.ready = true;
  }

  // Hands the service's friends to the core, where the mod's next poll finds them.
  async refreshFriends(): Promise<void> {
    if (!this.service.connected) return;
    try {
      await invoke('set_friends_cache', { data: await this.service.friends() });
      this.error = null;
    } catch (failure) {
      this.error = errorText(failure);
    }
  }

  private async friendAction(action: string, username: string): Promise<void> {
    this.addAction(action, username, '');
    try {
      await this.service.friendAction(action, username);
      await this.refreshFriends();
    } catch (failure) {
      this.error = errorText(failure);
    }
  }

  // The mod's reads ask for "chat-conversations" and "chat-history"; everything else is an action.
  private async chatAction(event: ChatActionEvent): Promise<void> {
    if (!this.service.connected) return;
    await this.carry(async () => {
      if (event.action === 'chat-conversations') {
        await invoke('set_chat_conversations', { conversations: await this.service.conversations() });
      } else if (event.action === 'chat-history') {
        const asked = event.payload as { conversation_id: string; limit: number };
        const messages = await this.service.history(asked.conversation_id, asked.limit);
        await invoke('set_chat_history', { conversationId: asked.conversation_id, messages });
      } else {
        this.addAction(event.action, '', '');
        await this.service.chatAction(event.action, event.payload);
      }
    });
  }

  private async voiceAction(payload: VoiceActionPayload): Promise<void> {
    this.addAction(`voice-${payload.action}`, payload.username, payload.target);
    await this.carry(async () => {
      await invoke('set_voice_state', { state: await this.service.voiceAction(payload) });
    });
  }

  private async carry(work: () => Promise<void>): Promise<void> {
    try {
      await work();
      this.error = null;
    } catch (failure) {
      this.error = errorText(failure);
    }
  }

  private addAction(kind: string, username: string, detail: string): void {
    this.actions = [...this.actions, { kind, username, detail }].slice(-MOD_ACTION_LIMIT);
  }

  private addLog(line: string): void {
    this.log = [...this.log, line].slice(-LAN_IPC_LOG_LIMIT);
  }
}

// The maker's social service registers itself on the window before the page starts; none
// ships with the launcher yet, so the store says it is not connected.
function registeredService(): SocialService | undefined {
  return (globalThis as { ruvoSocialService?: SocialService }).ruvoSocialService;
}

export const social = new SocialStore(registeredService() ?? notConnectedService);
