// The in-game link's records as the core and the mod send them; keys stay snake_case.

export interface LanPortPayload {
  port: number;
  world_name: string;
}

export interface ModPresencePayload {
  state: string;
  detail: string;
  version: string;
  joinable: boolean;
}

export interface FriendActionEvent {
  action: 'send-request' | 'accept-request' | 'block-user' | 'unblock-user' | 'remove-friend';
  username: string;
}

export interface UsernamePayload {
  username: string;
}

export interface JoinRequestResponse {
  username: string;
  accept: boolean;
}

export interface ChatActionEvent {
  action: string;
  payload: unknown;
}

export interface VoiceActionPayload {
  action: string;
  username: string;
  session_id: string;
  muted: boolean | null;
  deafened: boolean | null;
  held: boolean | null;
  target: string;
  kind: string;
}

export interface NearbyPlayer {
  name: string;
  uuid: string;
  distance: number;
  x: number;
  y: number;
  z: number;
}

export interface ProximityPosePayload {
  x: number;
  y: number;
  z: number;
  nearby: NearbyPlayer[];
  in_world: boolean;
}

// A world the social service says the player is invited into.
export interface WorldInvite {
  id: string;
  from: string;
  world_name: string;
  join_host?: string;
  join_port?: number;
  ready?: boolean;
}

export interface FriendsListData {
  friends: unknown[];
  incoming: unknown[];
  outgoing: unknown[];
  blocked: unknown[];
}

export interface PresenceRoster {
  synced: boolean;
  generation: number;
  session: number;
  uuids: string[];
}

export interface VoiceParticipant {
  name: string;
  speaking: boolean;
  muted: boolean;
}

export interface IncomingCall {
  from: string;
  session_id: string;
  kind: string;
}

export interface VoiceState {
  discord_linked: boolean;
  in_call: boolean;
  call_kind: string;
  session_id?: string | null;
  participants: VoiceParticipant[];
  discord_muted: boolean;
  discord_deafened: boolean;
  proximity_muted: boolean;
  proximity_enabled: boolean;
  walkie_held: boolean;
  walkie_target: string;
  incoming?: IncomingCall | null;
  nearby: NearbyPlayer[];
  self_x: number;
  self_y: number;
  self_z: number;
  available: boolean;
}

export interface ModNotification {
  id: string;
  type: string;
  message: string;
  from?: string;
  username?: string;
  world_name?: string;
  join_host?: string;
  join_port?: number;
  ready?: boolean;
  invite_id?: string;
  payload?: string;
  created_at: number;
}

// The Discord account link: what the launcher stores and reports, and what the redirect hands
// over for the token exchange.
export interface DiscordStatus {
  linked: boolean;
  discord_user_id: string;
  username: string;
  sdk_ready: boolean;
  comms_access_note: string;
  // Why presence and the link cannot work in this build (no Discord application id); empty when they can.
  presence_disabled: string;
}

export interface DiscordOAuthCode {
  code: string;
  state: string;
  redirect_uri: string;
  code_verifier: string;
}
