import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { ServerWorld } from '../src/bridge/server_records';
import { buildRangeProblem, ServerWorldsStore, worldHeightText } from '../src/stores/server_worlds.svelte';
import { fakeBridge, type Answer } from './support/fake_bridge';

function world(id: string, extra: Partial<ServerWorld> = {}): ServerWorld {
  return { id, name: id, active: false, generated: false, seed: null, data_version: null, minecraft_version: null, min_y: null, height: null, ...extra };
}

function withCore(answers: Record<string, Answer>) {
  const fake = fakeBridge(answers);
  useBridge(fake.bridge);
  return fake;
}

afterEach(() => useBridge(undefined));

describe('the build range as typed', () => {
  it.each([
    [-64, 384, null],
    [-2032, 4064, null],
    [2016, 16, null],
    [-63, 384, 'Use multiples of 16 for the lowest block and the height.'],
    [0, 8, 'Use multiples of 16 for the lowest block and the height.'],
    [-2016, 4064, 'The build range must stay between -2032 and 2032.'],
    [-2048, 256, 'The build range must stay between -2032 and 2032.'],
    [0, 4080, 'The build range must stay between -2032 and 2032.'],
    [Number.NaN, 384, 'Use multiples of 16 for the lowest block and the height.'],
  ])('minY %d, height %d', (minY, height, problem) => {
    expect(buildRangeProblem(minY, height)).toBe(problem);
  });

  it('shows the range of a created world and nothing invented for an imported one', () => {
    expect(worldHeightText(world('a', { min_y: -64, height: 384 }))).toBe('Y -64 to 319');
    expect(worldHeightText(world('b'))).toBe('Build height as saved');
  });
});

describe('the worlds', () => {
  it('creates with the typed values and reads the list again', async () => {
    let worlds = [world('world', { active: true })];
    const fake = withCore({
      local_server_worlds: () => worlds,
      local_server_create_world: () => {
        worlds = [world('world-0011223344556677', { active: true, name: 'New' }), world('world')];
        return null;
      },
    });
    const store = new ServerWorldsStore();
    expect(await store.create({ name: ' New ', seed: '42', worldType: 'minecraft:flat', minY: '-128' as unknown as number, height: 512 })).toBe(true);
    expect(fake.named('local_server_create_world')[0].args).toEqual({ name: ' New ', seed: '42', worldType: 'minecraft:flat', minY: -128, height: 512 });
    expect(store.worlds[0].name).toBe('New');
    expect(store.error).toBeNull();
  });

  it('keeps each refusal beside its own form', async () => {
    const fake = withCore({
      local_server_worlds: () => [world('world', { active: true }), world('other')],
      local_server_select_world: () => {
        throw 'This world belongs to another Minecraft version. Choose it in the version selector to prepare a compatible world copy.';
      },
      local_server_export_world: () => {
        throw 'Choose a new ZIP filename. Existing files are never overwritten.';
      },
    });
    const store = new ServerWorldsStore();
    await store.refresh();
    expect(await store.select('other')).toBe(false);
    expect(store.errorAt).toBe('select:other');
    expect(await store.exportTo('world', ' /tmp/taken.zip ')).toBe(false);
    expect(store.errorAt).toBe('export:world');
    expect(store.error).toBe('Choose a new ZIP filename. Existing files are never overwritten.');
    expect(fake.named('local_server_export_world')[0].args).toEqual({ worldId: 'world', destination: '/tmp/taken.zip' });
    expect(await store.create({ name: 'x', seed: '', worldType: 'minecraft:normal', minY: -60, height: 384 })).toBe(false);
    expect(store.errorAt).toBe('create');
    expect(fake.named('local_server_create_world')).toHaveLength(0);
  });

  it('imports a typed path and refuses a blank one without calling the core', async () => {
    const fake = withCore({ local_server_worlds: () => [], local_server_import_world: () => null });
    const store = new ServerWorldsStore();
    expect(await store.importPath('   ', 'Name')).toBe(false);
    expect(store.errorAt).toBe('import');
    expect(await store.importPath(' /saves/My World ', 'Mine')).toBe(true);
    expect(fake.named('local_server_import_world')[0].args).toEqual({ source: '/saves/My World', name: 'Mine' });
    expect(store.error).toBeNull();
  });

  it('hides itself when the core has no world commands yet', async () => {
    withCore({ local_server_worlds: () => { throw 'Command local_server_worlds is not available in this version of RUVO.'; } });
    const store = new ServerWorldsStore();
    await store.refresh();
    expect(store.available).toBe(false);
    expect(store.error).toBeNull();
  });
});
