// The events the core sends to the page, with their payloads.

import type { CrashReport, LaunchProgress, LoginRetry } from './records';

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
}

export type EventName = keyof Events;
export type EventPayload<E extends EventName> = Events[E];
