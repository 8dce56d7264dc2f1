// The events the core sends to the page, with their payloads.

import type { LaunchProgress, LoginRetry, ModsProgress, ResourcePackProgress, RuvoUiProgress } from './records';
import type { DefaultVideoProgress, PosterReady, ProxyReady } from './background_records';
import type { CrashReport } from './crash_records';
import type {
  ChatActionEvent,
  DiscordOAuthCode,
  FriendActionEvent,
  JoinRequestResponse,
  LanPortPayload,
  ModPresencePayload,
  ProximityPosePayload,
  UsernamePayload,
  VoiceActionPayload,
} from './social_records';
import type { ProxyReasonPayload, TunnelBytesPayload } from './play_together_records';

export interface Events {
  'launch:progress': LaunchProgress;
  'launch:log': string;
  'launch:log-batch': string[];
  'minecraft:exit': null;
  'minecraft:crash': CrashReport;
  'launch-caches:cleared': null;
  'game-instance:changed': unknown;
  'microsoft-login-retry': LoginRetry;
  'accounts:changed': unknown;
  'mods:progress': ModsProgress;
  'mods:log': string;
  'ruvoui:progress': RuvoUiProgress;
  'resource-pack-progress': ResourcePackProgress;
  'default-videos:progress': DefaultVideoProgress;
  'default-videos:manifest-updated': null;
  // A run could not fetch the list: reading it again answers why.
  'default-videos:manifest-failed': null;
  'video-playback:proxy-ready': ProxyReady;
  'video-playback:poster-ready': PosterReady;
  // The in-game link: what the mod posted, relayed by the core.
  'lan-ipc:log': string;
  'minecraft-lan-opened': LanPortPayload;
  'mod-presence': ModPresencePayload;
  'mod-diagnose-status': 'queued';
  'mod-friend-action': FriendActionEvent;
  'mod-refresh-friends': 'empty-cache' | 'poll';
  'mod-invite-to-world': UsernamePayload;
  'mod-request-join': UsernamePayload;
  'mod-accept-world-invite': UsernamePayload;
  'mod-reject-world-invite': UsernamePayload;
  'mod-revoke-world-invite': UsernamePayload;
  'mod-respond-join-request': JoinRequestResponse;
  'mod-chat-action': ChatActionEvent;
  'mod-voice-action': VoiceActionPayload;
  'mod-voice-pose': ProximityPosePayload;
  // The Discord account link.
  'discord-link-started': string;
  'discord-oauth-code': DiscordOAuthCode;
  'discord-oauth-error': string;
  // The LAN-world proxies.
  'minecraft-bytes-to-tunnel': TunnelBytesPayload;
  'host-proxy-stopped': ProxyReasonPayload;
  'guest-bytes-to-tunnel': TunnelBytesPayload;
  'guest-proxy-client-closed': ProxyReasonPayload;
  'guest-proxy-stopped': ProxyReasonPayload;
}

// The events the page sends to the core's listeners.
export interface CoreEvents {
  'page-ready': number;
  // When the page first painted (ms since the epoch), sent just before "page-ready".
  'first-paint': number;
  'tunnel-bytes-to-minecraft': TunnelBytesPayload;
  'tunnel-bytes-to-guest': TunnelBytesPayload;
}

export type EventName = keyof Events;
export type EventPayload<E extends EventName> = Events[E];
export type CoreEventName = keyof CoreEvents;
