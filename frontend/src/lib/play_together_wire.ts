// What travels between two players' pages through the signalling service. Control messages to
// and from the service are JSON texts; everything for the other player is one binary message per
// event: a tag byte, then the event's body.

export const enum PeerTag {
  bytes = 1, // game bytes for the other side's proxy
  clientClosed = 2, // guest to host: the game client left, arm again for the next join
  // host to guest: the host proxy ended. The body: how many client-closed messages the host had
  // taken by then (4 bytes, big-endian), so the guest can tell which of its clients it meant,
  // then the reason (UTF-8).
  hostStopped = 3,
}

export type PeerMessage =
  | { kind: 'bytes'; bytes: Uint8Array }
  | { kind: 'client-closed' }
  | { kind: 'host-stopped'; reason: string; after: number };

function hostStoppedBody(reason: string, after: number): Uint8Array {
  const text = new TextEncoder().encode(reason);
  const body = new Uint8Array(4 + text.length);
  new DataView(body.buffer).setUint32(0, after >>> 0);
  body.set(text, 4);
  return body;
}

export function encodePeerMessage(message: PeerMessage): Uint8Array<ArrayBuffer> {
  const body =
    message.kind === 'bytes'
      ? message.bytes
      : message.kind === 'host-stopped'
        ? hostStoppedBody(message.reason, message.after)
        : new Uint8Array(0);
  const tag = message.kind === 'bytes' ? PeerTag.bytes : message.kind === 'client-closed' ? PeerTag.clientClosed : PeerTag.hostStopped;
  const out = new Uint8Array(1 + body.length);
  out[0] = tag;
  out.set(body, 1);
  return out;
}

// Null for anything this version does not know, which the receiver drops.
export function decodePeerMessage(data: ArrayBuffer | Uint8Array): PeerMessage | null {
  const view = data instanceof Uint8Array ? data : new Uint8Array(data);
  if (view.length === 0) return null;
  const body = view.subarray(1);
  switch (view[0]) {
    case PeerTag.bytes:
      return body.length > 0 ? { kind: 'bytes', bytes: body } : null;
    case PeerTag.clientClosed:
      return body.length === 0 ? { kind: 'client-closed' } : null;
    case PeerTag.hostStopped:
      if (body.length < 4) return null;
      return {
        kind: 'host-stopped',
        after: new DataView(body.buffer, body.byteOffset, 4).getUint32(0),
        reason: new TextDecoder().decode(body.subarray(4)),
      };
    default:
      return null;
  }
}

// The page to the service.
export type ClientMessage =
  | { type: 'login'; username: string; server_id: string }
  | { type: 'host' }
  | { type: 'join'; code: string };

// The service to the page.
export type ServiceMessage =
  | { type: 'challenge'; challenge: string }
  | { type: 'welcome' }
  | { type: 'invite'; code: string }
  | { type: 'paired'; peer: string }
  | { type: 'peer-left' }
  | { type: 'error'; message: string };

const textFields: Record<ServiceMessage['type'], string | null> = {
  challenge: 'challenge',
  welcome: null,
  invite: 'code',
  paired: 'peer',
  'peer-left': null,
  error: 'message',
};

export function parseServiceMessage(text: string): ServiceMessage | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object') return null;
  const record = value as Record<string, unknown>;
  const type = record.type;
  if (typeof type !== 'string' || !Object.hasOwn(textFields, type)) return null;
  const field = textFields[type as ServiceMessage['type']];
  if (field !== null && typeof record[field] !== 'string') return null;
  return (field === null ? { type } : { type, [field]: record[field] }) as ServiceMessage;
}

// Invite codes as the service hands them out: eight letters and digits in two groups. What a
// player types is read leniently (case, blanks, a missing dash).
export function normalizeInviteCode(typed: string): string | null {
  const letters = typed.toUpperCase().replace(/[\s-]/g, '');
  if (!/^[A-Z0-9]{8}$/.test(letters)) return null;
  return `${letters.slice(0, 4)}-${letters.slice(4)}`;
}

const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const values = (() => {
  const table = new Int16Array(256).fill(-1);
  for (let i = 0; i < alphabet.length; ++i) table[alphabet.charCodeAt(i)] = i;
  return table;
})();

function valueAt(text: string, index: number): number {
  const code = text.charCodeAt(index);
  return code < 256 ? values[code] : -1;
}

// Padded standard base64, as the core reads it.
export function toBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  const step = 3 * 4096;
  for (let start = 0; start < bytes.length; start += step) {
    const end = Math.min(start + step, bytes.length);
    let chunk = '';
    for (let i = start; i < end; i += 3) {
      const a = bytes[i];
      const b = i + 1 < end ? bytes[i + 1] : 0;
      const c = i + 2 < end ? bytes[i + 2] : 0;
      const word = (a << 16) | (b << 8) | c;
      chunk += alphabet[word >> 18] + alphabet[(word >> 12) & 63];
      chunk += i + 1 < end ? alphabet[(word >> 6) & 63] : '=';
      chunk += i + 2 < end ? alphabet[word & 63] : '=';
    }
    parts.push(chunk);
  }
  return parts.join('');
}

// The bytes of canonical padded base64; null for anything else, so a damaged payload is never
// passed on as if it were the game's.
export function fromBase64(text: string): Uint8Array | null {
  if (text.length % 4 !== 0) return null;
  const padding = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  const out = new Uint8Array((text.length / 4) * 3 - padding);
  let at = 0;
  for (let i = 0; i < text.length; i += 4) {
    const last = i + 4 === text.length;
    const pad = last ? padding : 0;
    const a = valueAt(text, i);
    const b = valueAt(text, i + 1);
    const c = pad >= 2 ? 0 : valueAt(text, i + 2);
    const d = pad >= 1 ? 0 : valueAt(text, i + 3);
    if ((a | b | c | d) < 0) return null;
    const word = (a << 18) | (b << 12) | (c << 6) | d;
    if (pad === 2 && (b & 15) !== 0) return null;
    if (pad === 1 && (c & 3) !== 0) return null;
    out[at++] = word >> 16;
    if (pad < 2) out[at++] = (word >> 8) & 255;
    if (pad < 1) out[at++] = word & 255;
  }
  return out;
}
