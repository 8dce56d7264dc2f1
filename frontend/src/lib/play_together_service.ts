// Where the signalling service of "Play together" lives.

export const SIGNALING_URL = 'wss://signal.ruvolauncher.net/play-together';

// The key under which a loopback service may stand in for the public one in this tab (the
// end-to-end scenarios set it before the page loads). Only ws://127.0.0.1 is taken, so nothing
// written there can send the player's login anywhere else.
export const SIGNALING_OVERRIDE_KEY = 'ruvo.signaling-url';
const loopback = /^ws:\/\/127\.0\.0\.1:\d{1,5}\/[\x21-\x7e]*$/;

export function signalingUrl(storage: Pick<Storage, 'getItem'> | undefined = globalThis.sessionStorage): string {
  let override: string | null = null;
  try {
    override = storage?.getItem(SIGNALING_OVERRIDE_KEY) ?? null;
  } catch {
    // Storage refused: the public service.
  }
  return override && loopback.test(override) ? override : SIGNALING_URL;
}
