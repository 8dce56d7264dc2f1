// What the in-game mod does through the launcher: its presence, an opened LAN world, the
// receiver's log, and the social actions it asks for. The friends cache the mod polls is
// filled from the social service whenever the core asks for a refresh.

import { errorText, invoke, listen } from '../bridge/client';
import type {
  FriendsListData,
  JoinRequestResponse,
  LanPortPayload,
  ModPresencePayload,
  UsernamePayload,
} from '../bridge/social_records';

export const LAN_IPC_LOG_LIMIT = 200;
export const MOD_ACTION_LIMIT = 50;

// The social backend the front end talks to; it belongs to the maker and is reached only
// through this interface.
export interface SocialService {
  readonly connected: boolean;
  friends(): Promise<FriendsListData>;
  friendAction(action: string, username: string): Promise<void>;
}

export const NOT_CONNECTED = 'The social service is not connected.';

export const notConnectedService: SocialService = {
  connected: false,
  friends: () => Promise.reject(NOT_CONNECTED),
  friendAction: () => Promise.reject(NOT_CONNECTED),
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
      listen('mod-respond-join-request', (answer: JoinRequestResponse) =>
        this.addAction('respond-join-request', answer.username, answer.accept ? 'accepted' : 'declined'),
      ),
      ...namedActions.map((name) =>
        listen(name, (payload: UsernamePayload) => this.addAction(name.slice(4), payload.username, '')),
      ),
    ]);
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

  private addAction(kind: string, username: string, detail: string): void {
    this.actions = [...this.actions, { kind, username, detail }].slice(-MOD_ACTION_LIMIT);
  }

  private addLog(line: string): void {
    this.log = [...this.log, line].slice(-LAN_IPC_LOG_LIMIT);
  }
}

export const social = new SocialStore();
