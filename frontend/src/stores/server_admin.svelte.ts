// The local server's administration: its editable properties, the active world's game rules and
// the whitelist, operators and bans, read as one snapshot. Edits are drafts until saved; the core
// checks every value, and its refusal is shown at the field it names.

import { invoke } from '../bridge/client';
import type { AdminStatus, PlayerListName, SchemaEntry, ServerPlayer } from '../bridge/server_records';
import { attempt, refuse } from '../lib/attempt';

type Busy = 'refresh' | 'properties' | 'rules' | 'lookup' | 'player';

export const playerLists: { list: PlayerListName; title: string; add: string }[] = [
  { list: 'whitelist', title: 'Whitelist', add: 'Add to the whitelist' },
  { list: 'administrators', title: 'Operators', add: 'Make operator' },
  { list: 'banned', title: 'Bans', add: 'Ban' },
];

const userName = /^[A-Za-z0-9_]{1,16}$/;

// The value a setting has now: the file's, else the game's default.
export function currentValue(entry: SchemaEntry, values: Record<string, string>): string {
  return Object.hasOwn(values, entry.key) ? values[entry.key] : entry.default;
}

// The level a new operator gets from the server itself; the core asks a running server for no other.
export function defaultOperatorLevel(properties: Record<string, string>): number {
  const level = Number((properties['op-permission-level'] ?? '').replace(/^\+/, ''));
  return isOperatorLevel(level) ? level : 4;
}

export function isOperatorLevel(level: number): boolean {
  return Number.isInteger(level) && level >= 1 && level <= 4;
}

// The core names a refused value by its label ("Invalid value for Player limit."): the key of that
// entry, so the text goes under its field.
export function refusedKey(schema: SchemaEntry[], error: string): string | null {
  const named = /^Invalid value for (.*)\.$/.exec(error);
  return named ? (schema.find((entry) => entry.label === named[1])?.key ?? null) : null;
}

export interface ServerIdentity {
  name: string;
  memoryMb: number;
}

export class ServerAdminStore {
  status = $state<AdminStatus | null>(null);
  // Edited values by key; a key leaves the draft when it is saved or put back.
  propertyDraft = $state<Record<string, string>>({});
  ruleDraft = $state<Record<string, string>>({});
  // The profile found for the name typed into a list, before it is added. The add asks for the
  // name as typed, the name the lookup answered.
  preview = $state<{ list: PlayerListName; asked: string; player: ServerPlayer } | null>(null);
  available = $state(true);
  busy = $state<Busy | null>(null);
  error = $state<string | null>(null);
  // "properties", "rules", "property:<key>", "rule:<key>", "players:<list>"; null: the panel.
  errorAt = $state<string | null>(null);
  notice = $state<string | null>(null);

  async refresh(): Promise<boolean> {
    return attempt(
      this,
      'refresh',
      async () => {
        this.status = await invoke('local_server_admin_status');
      },
      () => (this.available = false),
    );
  }

  propertyValue(entry: SchemaEntry): string {
    return this.propertyDraft[entry.key] ?? currentValue(entry, this.status?.properties ?? {});
  }

  ruleValue(entry: SchemaEntry): string {
    return this.ruleDraft[entry.key] ?? currentValue(entry, this.status?.rules ?? {});
  }

  setProperty(entry: SchemaEntry, value: string): void {
    this.propertyDraft = edited(this.propertyDraft, entry, value, this.status?.properties ?? {});
  }

  setRule(entry: SchemaEntry, value: string): void {
    this.ruleDraft = edited(this.ruleDraft, entry, value, this.status?.rules ?? {});
  }

  // The server's name and memory go with the properties: the core stores all three at once.
  async saveProperties(server: ServerIdentity | null): Promise<boolean> {
    if (this.busy) return false;
    if (!server) return refuse(this, 'properties', 'Server configuration is missing.');
    const properties = { ...this.propertyDraft };
    return this.save('properties', this.status?.schema ?? [], 'property', async () => {
      await invoke('local_server_save_settings', { properties, memoryMb: server.memoryMb, name: server.name });
      this.propertyDraft = unsent(this.propertyDraft, properties);
      return 'Settings saved.';
    });
  }

  // On a running server the rules apply at once; they are stored for every later start too.
  async saveRules(): Promise<boolean> {
    if (this.busy) return false;
    const rules = { ...this.ruleDraft };
    return this.save('rules', this.status?.rule_schema ?? [], 'rule', async () => {
      await invoke('local_server_set_rules', { rules });
      this.ruleDraft = unsent(this.ruleDraft, rules);
      return 'Game rules saved.';
    });
  }

  async lookUp(list: PlayerListName, name: string): Promise<boolean> {
    if (this.busy) return false;
    this.preview = null;
    const typed = name.trim();
    if (!userName.test(typed)) return refuse(this, `players:${list}`, 'Enter a Minecraft Java username (1–16 letters, numbers or underscores).');
    return attempt(
      this,
      'lookup',
      async () => {
        this.preview = { list, asked: typed, player: await invoke('local_server_player_profile', { name: typed }) };
      },
      undefined,
      `players:${list}`,
    );
  }

  cancelPreview(): void {
    this.preview = null;
  }

  // A running server makes the change itself and rewrites its list a moment later.
  async addPlayer(list: PlayerListName, name: string, level: number, running: boolean): Promise<boolean> {
    const done = await this.changePlayer(list, name, true, level, running);
    if (done) this.preview = null;
    return done;
  }

  // A removal uses no level, but the core checks it all the same: a stored one outside 1–4 (an
  // ops.json written by hand) is sent as 4, so that such an operator can still be removed.
  async removePlayer(list: PlayerListName, name: string, level: number, running: boolean): Promise<boolean> {
    return this.changePlayer(list, name, false, isOperatorLevel(level) ? level : 4, running);
  }

  private async changePlayer(list: PlayerListName, name: string, add: boolean, level: number, running: boolean): Promise<boolean> {
    if (this.busy) return false;
    this.notice = null;
    const done = await attempt(
      this,
      'player',
      () => invoke('local_server_player', { list, name, add, level: list === 'administrators' ? level : 0 }),
      undefined,
      `players:${list}`,
    );
    if (!done) return false;
    this.errorAt = null;
    if (running) this.notice = 'Sent to the running server. Its list changes once the server has applied it.';
    await this.reread();
    return true;
  }

  private async save(kind: 'properties' | 'rules', schema: SchemaEntry[], field: string, work: () => Promise<string>): Promise<boolean> {
    this.notice = null;
    let notice = '';
    const done = await attempt(this, kind, async () => {
      notice = await work();
    });
    if (!done) {
      const key = refusedKey(schema, this.error ?? '');
      this.errorAt = key ? `${field}:${key}` : kind;
      return false;
    }
    this.errorAt = null;
    await this.reread();
    this.notice = notice;
    return true;
  }

  // After a change: a failed read leaves the last snapshot and says so at the top.
  private async reread(): Promise<void> {
    const read = await this.refresh();
    if (!read) this.errorAt = null;
  }
}

// What was typed while a save was out stays a draft.
function unsent(draft: Record<string, string>, sent: Record<string, string>): Record<string, string> {
  return Object.fromEntries(Object.entries(draft).filter(([key, value]) => sent[key] !== value));
}

function edited(draft: Record<string, string>, entry: SchemaEntry, value: string, stored: Record<string, string>): Record<string, string> {
  const next = { ...draft };
  if (value === currentValue(entry, stored)) delete next[entry.key];
  else next[entry.key] = value;
  return next;
}

export const serverAdmin = new ServerAdminStore();
