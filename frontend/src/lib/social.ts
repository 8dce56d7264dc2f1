import type { FriendsListData, WorldInvite } from '../bridge/social_records';

// What the social panels read out of the social service's records. Entries are the service's
// and the mod's to agree on; the panels only need a name, a UUID and a message's time and id.

// The name an entry goes by: a bare text, or the first text of its usual name members.
export function entryName(entry: unknown): string {
  if (typeof entry === 'string') return entry;
  if (entry && typeof entry === 'object') {
    for (const key of ['username', 'name', 'player', 'friend']) {
      const value = (entry as Record<string, unknown>)[key];
      if (typeof value === 'string' && value.trim() !== '') return value;
    }
  }
  return '';
}

// The dashed lower-case form the core keeps online players in; null for anything else.
export function normalizeUuid(text: string): string | null {
  const digits = text.trim().replaceAll('-', '').toLowerCase();
  if (!/^[0-9a-f]{32}$/.test(digits)) return null;
  return [digits.slice(0, 8), digits.slice(8, 12), digits.slice(12, 16), digits.slice(16, 20), digits.slice(20)].join('-');
}

export function entryUuid(entry: unknown): string | null {
  if (!entry || typeof entry !== 'object') return null;
  const value = (entry as Record<string, unknown>).uuid;
  return typeof value === 'string' ? normalizeUuid(value) : null;
}

// The roster as the core stores it: valid UUIDs only, each once, in byte order.
export function rosterUuids(uuids: readonly unknown[]): string[] {
  const kept = new Set<string>();
  for (const uuid of Array.isArray(uuids) ? uuids : []) {
    const normal = typeof uuid === 'string' ? normalizeUuid(uuid) : null;
    if (normal) kept.add(normal);
  }
  return [...kept].sort();
}

export const NOT_A_RECORD = 'The social service answered with something that is not its record.';

// The four lists as the core reads them: a list the service left out is empty. An answer that is
// no record at all is refused, so it cannot empty the cache.
export function friendLists(data: unknown): FriendsListData {
  if (!data || typeof data !== 'object' || Array.isArray(data)) throw new Error(NOT_A_RECORD);
  const record = data as Record<string, unknown>;
  const list = (key: string) => (Array.isArray(record[key]) ? (record[key] as unknown[]) : []);
  return { friends: list('friends'), incoming: list('incoming'), outgoing: list('outgoing'), blocked: list('blocked') };
}

export function recordList(answer: unknown): unknown[] {
  if (!Array.isArray(answer)) throw new Error(NOT_A_RECORD);
  return answer;
}

// Invites the panel and the mod can act on: an id and a sender at least.
export function usableInvites(invites: unknown): WorldInvite[] {
  return recordList(invites).filter(
    (invite): invite is WorldInvite =>
      !!invite &&
      typeof invite === 'object' &&
      typeof (invite as WorldInvite).id === 'string' &&
      (invite as WorldInvite).id !== '' &&
      typeof (invite as WorldInvite).from === 'string',
  );
}

export interface ChatMessage {
  id: string;
  conversation_id?: string;
  body?: unknown;
  created_at?: unknown;
  [member: string]: unknown;
}

// A message's time as the core sorts by it: a number, or a text of digits; anything else is 0.
export function messageTime(message: unknown): number {
  const at = message && typeof message === 'object' ? (message as Record<string, unknown>).created_at : undefined;
  if (typeof at === 'number' && Number.isFinite(at)) return Math.trunc(at);
  if (typeof at === 'string' && /^[+-]?\d+$/.test(at.trim())) return Number(at.trim());
  return 0;
}

function messageId(message: unknown): string {
  const id = message && typeof message === 'object' ? (message as Record<string, unknown>).id : undefined;
  return typeof id === 'string' ? id : '';
}

// Oldest first by time, then by id; a later copy of a message replaces the earlier one. Messages
// without an id cannot be told apart from the next one and are left out, as the core does.
export function mergeMessages(held: readonly unknown[], incoming: readonly unknown[]): ChatMessage[] {
  const byId = new Map<string, ChatMessage>();
  for (const message of [...held, ...incoming]) {
    const id = messageId(message);
    if (id !== '') byId.set(id, message as ChatMessage);
  }
  return [...byId.values()].sort((a, b) => messageTime(a) - messageTime(b) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

export function conversationId(conversation: unknown): string {
  return messageId(conversation);
}

// A conversation's title: its name, else its members' names, else its id.
export function conversationTitle(conversation: unknown): string {
  if (!conversation || typeof conversation !== 'object') return '';
  const record = conversation as Record<string, unknown>;
  if (typeof record.name === 'string' && record.name.trim() !== '') return record.name;
  if (Array.isArray(record.members)) {
    const names = record.members.map(entryName).filter((name) => name !== '');
    if (names.length > 0) return names.join(', ');
  }
  return conversationId(conversation);
}

// Answers that may come back out of order: each request takes a number, and an answer counts
// only when no later request's answer was taken before it.
export class Latest {
  private asked = 0;
  private taken = 0;

  ask(): number {
    return ++this.asked;
  }

  take(ticket: number): boolean {
    if (ticket <= this.taken) return false;
    this.taken = ticket;
    return true;
  }
}

// Runs `work` on each call, but never twice at once: calls while it runs make one more run after
// it, however many they are, and share that run's end.
export class Coalesced {
  private running: Promise<void> | null = null;
  private queued: Promise<void> | null = null;

  constructor(private work: () => Promise<void>) {}

  run(): Promise<void> {
    if (this.queued) return this.queued;
    if (!this.running) return this.start();
    this.queued = this.running
      .catch(() => {})
      .then(() => {
        this.queued = null;
        return this.start();
      });
    return this.queued;
  }

  private start(): Promise<void> {
    this.running = this.work().finally(() => {
      this.running = null;
    });
    return this.running;
  }
}
