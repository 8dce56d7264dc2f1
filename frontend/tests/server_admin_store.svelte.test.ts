import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { AdminStatus, SchemaEntry } from '../src/bridge/server_records';
import { defaultOperatorLevel, refusedKey, ServerAdminStore } from '../src/stores/server_admin.svelte';
import { fakeBridge, type Answer } from './support/fake_bridge';

function withCore(answers: Record<string, Answer>) {
  const fake = fakeBridge(answers);
  useBridge(fake.bridge);
  return fake;
}

afterEach(() => useBridge(undefined));

const entry = (key: string, label: string, kind: SchemaEntry['kind'], value: string, extra: Partial<SchemaEntry> = {}): SchemaEntry => ({
  key, label, kind, default: value, min: 0, max: 0, options: [], note: '', ...extra,
});

const schema = [
  entry('difficulty', 'Difficulty', 'select', 'easy', { options: ['peaceful', 'easy', 'normal', 'hard'] }),
  entry('max-players', 'Player limit', 'number', '8', { min: 1, max: 100 }),
  entry('motd', 'Server description', 'text', 'RUVO Local Server', { max: 120 }),
  entry('pvp', 'Player versus player', 'boolean', 'true'),
];
const ruleSchema = [
  entry('keepInventory', 'Keep inventory on death', 'boolean', 'false'),
  entry('randomTickSpeed', 'Random tick speed', 'number', '3', { max: 4096 }),
];

function snapshot(change: Partial<AdminStatus> = {}): AdminStatus {
  return {
    schema,
    properties: { 'level-name': 'world', 'max-players': '10' },
    rule_schema: ruleSchema,
    rules: {},
    whitelist: [],
    administrators: [],
    banned: [],
    ...change,
  };
}

const steve = { uuid: '8667ba71-b85a-4004-af54-457a9734eed7', name: 'Steve' };
const server = { name: 'Friends', memoryMb: 2048 };

describe('the properties', () => {
  it('shows the file value, else the default, and sends only what changed with the name and memory', async () => {
    let stored = snapshot();
    const fake = withCore({
      local_server_admin_status: () => stored,
      local_server_save_settings: (args) => {
        const { properties } = args as { properties: Record<string, string> };
        stored = snapshot({ properties: { ...stored.properties, ...properties } });
        return null;
      },
    });
    const store = new ServerAdminStore();
    expect(await store.refresh()).toBe(true);
    expect(store.propertyValue(schema[1])).toBe('10');
    expect(store.propertyValue(schema[0])).toBe('easy');

    store.setProperty(schema[1], '+8');
    store.setProperty(schema[0], 'hard');
    store.setProperty(schema[3], 'false');
    store.setProperty(schema[3], 'true'); // back to what it was: not an edit
    expect(await store.saveProperties(server)).toBe(true);
    expect(fake.named('local_server_save_settings')[0].args).toEqual({
      properties: { difficulty: 'hard', 'max-players': '+8' },
      memoryMb: 2048,
      name: 'Friends',
    });
    expect(store.propertyDraft).toEqual({});
    expect(store.propertyValue(schema[1])).toBe('+8');
    expect(store.notice).toBe('Settings saved.');
  });

  it.each([
    ['Invalid value for Player limit.', 'property:max-players'],
    ['Invalid value for Server description.', 'property:motd'],
    ['This property is managed by RUVO or is not editable here.', 'properties'],
    ['Stop the server and wait for it to finish before changing its files.', 'properties'],
  ])('puts the refusal "%s" at %s and keeps the edit', async (refusal, place) => {
    withCore({ local_server_admin_status: () => snapshot(), local_server_save_settings: () => Promise.reject(refusal) });
    const store = new ServerAdminStore();
    await store.refresh();
    store.setProperty(schema[1], '101');
    expect(await store.saveProperties(server)).toBe(false);
    expect(store.error).toBe(refusal);
    expect(store.errorAt).toBe(place);
    expect(store.propertyValue(schema[1])).toBe('101');
  });

  it('refuses to save without an installed server, asking nothing', async () => {
    const fake = withCore({ local_server_admin_status: () => snapshot() });
    const store = new ServerAdminStore();
    await store.refresh();
    expect(await store.saveProperties(null)).toBe(false);
    expect(store.errorAt).toBe('properties');
    expect(fake.named('local_server_save_settings')).toHaveLength(0);
  });

  it('keeps what was typed while the save was out', async () => {
    let answer: () => void = () => {};
    withCore({
      local_server_admin_status: () => snapshot(),
      local_server_save_settings: () => new Promise<null>((resolve) => (answer = () => resolve(null))),
    });
    const store = new ServerAdminStore();
    await store.refresh();
    store.setProperty(schema[1], '20');
    const saving = store.saveProperties(server);
    store.setProperty(schema[1], '21');
    store.setProperty(schema[0], 'normal');
    answer();
    expect(await saving).toBe(true);
    expect(store.propertyDraft).toEqual({ 'max-players': '21', difficulty: 'normal' });
  });
});

describe('the game rules', () => {
  it('saves the edited rules and places a refused one under its field', async () => {
    let rules: Record<string, string> = { keepInventory: 'true' };
    const fake = withCore({
      local_server_admin_status: () => snapshot({ rules }),
      local_server_set_rules: (args) => {
        const given = (args as { rules: Record<string, string> }).rules;
        if (given.randomTickSpeed === '+5') return Promise.reject('Invalid value for Random tick speed.');
        rules = { ...rules, ...given };
        return null;
      },
    });
    const store = new ServerAdminStore();
    await store.refresh();
    expect(store.ruleValue(ruleSchema[0])).toBe('true');

    store.setRule(ruleSchema[1], '+5');
    expect(await store.saveRules()).toBe(false);
    expect(store.errorAt).toBe('rule:randomTickSpeed');

    store.setRule(ruleSchema[1], '10');
    expect(await store.saveRules()).toBe(true);
    expect(fake.named('local_server_set_rules')[1].args).toEqual({ rules: { randomTickSpeed: '10' } });
    expect(store.ruleValue(ruleSchema[1])).toBe('10');
    expect(store.error).toBeNull();
  });
});

describe('the player lists', () => {
  it('looks a name up, adds the profile found and removes it again', async () => {
    let whitelist: typeof steve[] = [];
    const fake = withCore({
      local_server_admin_status: () => snapshot({ whitelist }),
      local_server_player_profile: () => steve,
      local_server_player: (args) => {
        const { add } = args as { add: boolean };
        whitelist = add ? [steve] : [];
        return null;
      },
    });
    const store = new ServerAdminStore();
    await store.refresh();
    expect(await store.lookUp('whitelist', ' steve ')).toBe(true);
    expect(fake.named('local_server_player_profile')[0].args).toEqual({ name: 'steve' });
    expect(store.preview).toEqual({ list: 'whitelist', asked: 'steve', player: steve });

    expect(await store.addPlayer('whitelist', 'steve', 3, false)).toBe(true);
    expect(fake.named('local_server_player')[0].args).toEqual({ list: 'whitelist', name: 'steve', add: true, level: 0 });
    expect(store.preview).toBeNull();
    expect(store.status?.whitelist).toEqual([steve]);
    expect(store.notice).toBeNull();

    expect(await store.removePlayer('whitelist', 'Steve', 3, false)).toBe(true);
    expect(store.status?.whitelist).toEqual([]);
  });

  it('sends the operator level, and says a running server applies the change itself', async () => {
    const fake = withCore({ local_server_admin_status: () => snapshot(), local_server_player: () => null });
    const store = new ServerAdminStore();
    expect(await store.addPlayer('administrators', 'Alex', 3, true)).toBe(true);
    expect(fake.named('local_server_player')[0].args).toEqual({ list: 'administrators', name: 'Alex', add: true, level: 3 });
    expect(store.notice).toMatch(/^Sent to the running server/);
  });

  it.each([0, 5, 255, 2])('removes an operator whose stored level is %d', async (stored) => {
    // The core's own check: a level outside 1–4 is refused for removals too.
    const fake = withCore({
      local_server_admin_status: () => snapshot(),
      local_server_player: (args) => {
        const { level } = args as { level: number };
        if (level < 1 || level > 4) throw 'Invalid player or permission level.';
        return null;
      },
    });
    const store = new ServerAdminStore();
    expect(await store.removePlayer('administrators', 'Alex', stored, false)).toBe(true);
    expect(fake.named('local_server_player')[0].args).toEqual({
      list: 'administrators', name: 'Alex', add: false, level: stored === 2 ? 2 : 4,
    });
  });

  it('refuses a name the game cannot have before asking, and keeps a lookup failure at its list', async () => {
    const fake = withCore({ local_server_player_profile: () => Promise.reject('Minecraft profile was not found.') });
    const store = new ServerAdminStore();
    for (const name of ['', 'Steve-01', 'a'.repeat(17)]) {
      expect(await store.lookUp('banned', name)).toBe(false);
      expect(store.errorAt).toBe('players:banned');
    }
    expect(fake.named('local_server_player_profile')).toHaveLength(0);
    expect(await store.lookUp('banned', 'Nobody_here')).toBe(false);
    expect(store.error).toBe('Minecraft profile was not found.');
    expect(store.preview).toBeNull();
  });
});

describe('the helpers', () => {
  it.each([
    [{}, 4],
    [{ 'op-permission-level': '2' }, 2],
    [{ 'op-permission-level': '+3' }, 3],
    [{ 'op-permission-level': '9' }, 4],
    [{ 'op-permission-level': 'x' }, 4],
  ])('takes the default operator level from %j as %d', (properties, level) => {
    expect(defaultOperatorLevel(properties)).toBe(level);
  });

  it('finds a refused field by its label only', () => {
    expect(refusedKey(schema, 'Invalid value for Difficulty.')).toBe('difficulty');
    expect(refusedKey(schema, 'Invalid value for Nothing.')).toBeNull();
    expect(refusedKey(schema, 'Difficulty')).toBeNull();
  });
});
