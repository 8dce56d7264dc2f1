// The events the core sends to the page, with their payloads.

import type {
  CrashReport,
  DefaultVideoProgress,
  LaunchProgress,
  LoginRetry,
  ModsProgress,
  PosterReady,
  ProxyReady,
  ResourcePackProgress,
  RuvoUiProgress,
} from './records';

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
  'video-playback:proxy-ready': ProxyReady;
  'video-playback:poster-ready': PosterReady;
}

export type EventName = keyof Events;
export type EventPayload<E extends EventName> = Events[E];
