import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { ClientWorld } from '../src/bridge/records';
import { curseForgeId, DatapacksStore, isManagedDatapack } from '../src/stores/datapacks.svelte';
import { fakeBridge, type Answer } from './support/fake_bridge';

function world(id: string, datapacks: string[] = []): ClientWorld {
  return { id, name: id, datapacks };
}

function withCore(worlds: () => ClientWorld[], answers: Record<string, Answer> = {}) {
  const fake = fakeBridge({ client_worlds: worlds, ...answers });
  useBridge(fake.bridge);
  return fake;
}

afterEach(() => useBridge(undefined));

describe('CurseForge ids as typed', () => {
  it.each([
    ['123', 123],
    [' 7 ', 7],
    ['0', null],
    ['-5', null],
    ['1.5', null],
    ['12a', null],
    ['', null],
    ['99999999999999999999', null],
  ])('%j gives %j', (text, id) => {
    expect(curseForgeId(text)).toBe(id);
  });
});

it('tells the launcher’s archives from the player’s own', () => {
  expect(isManagedDatapack('ruvo-abc-v2.zip')).toBe(true);
  expect(isManagedDatapack('ruvo-cf12-34.zip')).toBe(true);
  expect(isManagedDatapack('MyPack.zip')).toBe(false);
});

describe('the worlds', () => {
  it('chooses the newest world first and keeps the player’s choice across refreshes', async () => {
    let worlds = [world('New'), world('Old')];
    withCore(() => worlds);
    const store = new DatapacksStore();
    await store.refresh();
    expect(store.worldId).toBe('New');
    store.selectWorld('Old');
    worlds = [world('Newer'), world('New'), world('Old')];
    await store.refresh();
    expect(store.worldId).toBe('Old');
    worlds = [world('Newer')];
    await store.refresh();
    expect(store.worldId).toBe('Newer');
  });

  it('installs into the chosen world for the version and reads the worlds again', async () => {
    let packs: string[] = [];
    const fake = withCore(() => [world('W', packs)], {
      client_datapack_install: () => {
        packs = ['ruvo-abc-v2.zip'];
        return 'ruvo-abc-v2.zip';
      },
    });
    const store = new DatapacksStore();
    store.mcVersion = ' 1.21.4 ';
    await store.refresh();
    expect(await store.install('abc')).toBe(true);
    expect(fake.named('client_datapack_install')[0].args).toEqual({ world: 'W', projectId: 'abc', mcVersion: '1.21.4', versionId: null });
    expect(store.status).toBe('Installed ruvo-abc-v2.zip.');
    expect(store.world?.datapacks).toEqual(['ruvo-abc-v2.zip']);
  });

  it('refuses to act without a world', async () => {
    const fake = withCore(() => [], { client_datapack_install: () => 'x' });
    const store = new DatapacksStore();
    await store.refresh();
    expect(await store.install('abc')).toBe(false);
    expect(store.error).toBe('Choose a world first.');
    expect(fake.named('client_datapack_install').length).toBe(0);
  });

  it('applies an update by its version and drops it from the list', async () => {
    const fake = withCore(() => [world('W', ['ruvo-abc-v1.zip', 'ruvo-def-1.zip'])], {
      client_datapack_updates: () => [
        { project_id: 'abc', version_id: 'v2', version_number: '2.0' },
        { project_id: 'def', version_id: '2', version_number: '2' },
      ],
      client_datapack_install: () => 'ruvo-abc-v2.zip',
    });
    const store = new DatapacksStore();
    store.mcVersion = '1.21.4';
    await store.refresh();
    expect(await store.checkUpdates()).toBe(true);
    expect(fake.named('client_datapack_updates')[0].args).toEqual({ world: 'W', mcVersion: '1.21.4' });
    expect(await store.applyUpdate(store.updates![0])).toBe(true);
    expect(fake.named('client_datapack_install')[0].args).toMatchObject({ projectId: 'abc', versionId: 'v2' });
    expect(store.updates?.map((update) => update.project_id)).toEqual(['def']);
  });

  it('says so when nothing needs an update', async () => {
    withCore(() => [world('W')], { client_datapack_updates: () => [] });
    const store = new DatapacksStore();
    await store.refresh();
    await store.checkUpdates();
    expect(store.status).toBe('Every datapack RUVO installed is up to date.');
  });

  it('installs a CurseForge file with numeric ids and no digest for an empty one', async () => {
    const fake = withCore(() => [world('W')], { client_datapack_install_cf: () => 'ruvo-cf12-200.zip' });
    const store = new DatapacksStore();
    await store.refresh();
    expect(await store.installCurseForge('12', '200', ' https://edge.forgecdn.net/files/1/2/p.zip ', '  ')).toBe(true);
    expect(fake.named('client_datapack_install_cf')[0].args).toEqual({
      world: 'W',
      modId: 12,
      fileId: 200,
      url: 'https://edge.forgecdn.net/files/1/2/p.zip',
      sha1: null,
    });
    expect(await store.installCurseForge('-5', '200', 'https://edge.forgecdn.net/x.zip', '')).toBe(false);
    expect(store.error).toBe('Give the CurseForge project and file ids as whole numbers.');
    expect(fake.named('client_datapack_install_cf').length).toBe(1);
  });

  it('shows a refused removal with the core’s text', async () => {
    withCore(() => [world('W', ['x.zip'])], {
      client_datapack_remove: () => {
        throw 'Datapack not found.';
      },
    });
    const store = new DatapacksStore();
    await store.refresh();
    expect(await store.remove('x.zip')).toBe(false);
    expect(store.error).toBe('Datapack not found.');
    expect(store.busy).toBeNull();
  });
});

describe('the Modrinth search', () => {
  it('pages by twenty and keeps the query and version', async () => {
    const fake = withCore(() => [world('W')], {
      client_datapack_search: (args) => ({
        hits: [{ project_id: `p${(args as { offset: number }).offset}`, title: 'Pack' }],
        offset: (args as { offset: number }).offset,
        limit: 20,
        total_hits: 45,
      }),
    });
    const store = new DatapacksStore();
    store.mcVersion = '1.21.1';
    expect(await store.search(' trees ')).toBe(true);
    expect(store.hasNextPage).toBe(true);
    await store.nextPage();
    await store.nextPage();
    expect(store.hasNextPage).toBe(false);
    await store.previousPage();
    expect(fake.named('client_datapack_search').map((call) => call.args)).toEqual([
      { query: 'trees', offset: 0, mcVersion: '1.21.1' },
      { query: 'trees', offset: 20, mcVersion: '1.21.1' },
      { query: 'trees', offset: 40, mcVersion: '1.21.1' },
      { query: 'trees', offset: 20, mcVersion: '1.21.1' },
    ]);
    expect(store.hits.map((hit) => hit.project_id)).toEqual(['p20']);
  });

  it('shows a refused search with the core’s text and no stale flag', async () => {
    withCore(() => [], {
      client_datapack_search: () => {
        throw 'Search query is too large.';
      },
    });
    const store = new DatapacksStore();
    expect(await store.search('x'.repeat(121))).toBe(false);
    expect(store.searchError).toBe('Search query is too large.');
    expect(store.searching).toBe(false);
  });
});

it('drops an earlier refusal as soon as the next attempt starts', async () => {
  let finish: (value: unknown) => void = () => {};
  withCore(() => [world('W')], { client_datapack_install_cf: () => new Promise((resolve) => (finish = resolve)) });
  const store = new DatapacksStore();
  await store.refresh();
  await store.installCurseForge('x', '1', 'https://edge.forgecdn.net/a.zip', '');
  expect(store.error).not.toBeNull();
  const done = store.installCurseForge('12', '1', 'https://edge.forgecdn.net/a.zip', '');
  expect(store.error).toBeNull();
  finish('ruvo-cf12-1.zip');
  expect(await done).toBe(true);
});
