// Where the signalling service of "Play together" lives. Its base address is a setting of the
// build, kept in the core's endpoints record beside the maker's other services (the field
// "signaling") and handed to the page by the bridge; the path is the page's own.

import { pageSetting } from '../bridge/client';

export const SIGNALING_PATH = '/play-together';

// The key under which a loopback service may stand in for the configured one in this tab (the
// end-to-end scenarios set it before the page loads). Only ws://127.0.0.1 is taken, so nothing
// written there can send the player's login anywhere else.
export const SIGNALING_OVERRIDE_KEY = 'ruvo.signaling-url';
const loopback = /^ws:\/\/127\.0\.0\.1:\d{1,5}\/[\x21-\x7e]*$/;

// Empty when the core names no service: the connection then fails at once with the text for a
// service that cannot be reached.
export function signalingUrl(
  storage: Pick<Storage, 'getItem'> | undefined = globalThis.sessionStorage,
  configured: string | undefined = pageSetting('signaling'),
): string {
  let override: string | null = null;
  try {
    override = storage?.getItem(SIGNALING_OVERRIDE_KEY) ?? null;
  } catch {
    // Storage refused: the configured service.
  }
  if (override && loopback.test(override)) return override;
  return configured ? configured + SIGNALING_PATH : '';
}
