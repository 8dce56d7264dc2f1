// The maker's social service as the front end reaches it: one interface, and the stand-in that
// says plainly it is not connected while none is there.

import type { FriendActionEvent, FriendsListData, VoiceActionPayload, VoiceState, WorldInvite } from '../bridge/social_records';

export type FriendAction = FriendActionEvent['action'];
export type WorldAction = 'invite-to-world' | 'request-join' | 'accept-world-invite' | 'reject-world-invite' | 'revoke-world-invite' | 'respond-join-request';

// The social backend the front end talks to; it belongs to the maker and is reached only
// through this interface.
export interface SocialService {
  readonly connected: boolean;
  friends(): Promise<FriendsListData>;
  friendAction(action: FriendAction, username: string): Promise<void>;
  // The UUIDs of the players online now.
  online(): Promise<string[]>;
  conversations(): Promise<unknown[]>;
  history(conversationId: string, limit: number): Promise<unknown[]>;
  chatAction(action: string, payload: unknown): Promise<void>;
  // Carries out a voice action and tells the voice state after it.
  voiceAction(payload: VoiceActionPayload): Promise<VoiceState>;
  // `accept` only for "respond-join-request".
  worldAction(action: WorldAction, username: string, accept?: boolean): Promise<void>;
  // The world invites the player has not answered yet.
  invites(): Promise<WorldInvite[]>;
}

export const NOT_CONNECTED = 'The social service is not connected.';

const refuse = () => Promise.reject(NOT_CONNECTED);

export const notConnectedService: SocialService = {
  connected: false,
  friends: refuse,
  friendAction: refuse,
  online: refuse,
  conversations: refuse,
  history: refuse,
  chatAction: refuse,
  voiceAction: refuse,
  worldAction: refuse,
  invites: refuse,
};

// A service that lacks a part says so when that part is used, instead of breaking the store.
export function completeService(partial: Partial<SocialService>): SocialService {
  return { ...notConnectedService, ...partial, connected: partial.connected === true };
}

// The maker's social service registers itself on the window before the page starts; none
// ships with the launcher yet, so the store says it is not connected.
export function registeredService(): SocialService {
  const registered = (globalThis as { ruvoSocialService?: Partial<SocialService> }).ruvoSocialService;
  return registered ? completeService(registered) : notConnectedService;
}

