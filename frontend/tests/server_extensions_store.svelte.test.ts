import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { ServerExtension } from '../src/bridge/server_records';
import { curseForgeNumber, groupExtensions, ServerExtensionsStore } from '../src/stores/server_extensions.svelte';
import { fakeBridge, type Answer } from './support/fake_bridge';

function entry(project_id: string, extra: Partial<ServerExtension> = {}): ServerExtension {
  return {
    icon_url: null, local: false, project_id, version_id: 'v1', title: `Title ${project_id}`, kind: 'plugin', engine: 'paper',
    world: null, path: `plugins/${project_id}.jar`, hash: '0'.repeat(64), enabled: true, requires: [], required_versions: {},
    incompatible: [], game_versions: ['1.21.1'], ...extra,
  };
}

function withCore(answers: Record<string, Answer>) {
  const fake = fakeBridge(answers);
  useBridge(fake.bridge);
  return fake;
}

afterEach(() => useBridge(undefined));

describe('the list', () => {
  it('groups plugins, mods and each world’s datapacks in store order', () => {
    const groups = groupExtensions([
      entry('P1', { kind: 'datapack', world: 'b' }),
      entry('M1', { kind: 'mod' }),
      entry('P2', { kind: 'datapack', world: 'a' }),
      entry('X1'),
      entry('P3', { kind: 'datapack', world: 'b' }),
    ]);
    expect(groups.map((group) => [group.label, group.entries.map((e) => e.project_id)])).toEqual([
      ['Plugins', ['X1']],
      ['Mods', ['M1']],
      ['Datapacks of b', ['P1', 'P3']],
      ['Datapacks of a', ['P2']],
    ]);
  });

  it('acts on an entry by its id and world and keeps the refusal beside it', async () => {
    const fake = withCore({
      local_server_extensions: () => [entry('LIB1'), entry('PACK', { kind: 'datapack', world: 'world' })],
      local_server_extension_change: (args) => {
        if ((args as { projectId: string }).projectId === 'LIB1') {
          throw 'Another enabled project requires this dependency. Remove or disable that project first.';
        }
        return null;
      },
    });
    const store = new ServerExtensionsStore();
    await store.refresh();
    expect(await store.change(store.list[0], 'disable')).toBe(false);
    expect(store.errorAt).toBe('entry:LIB1@');
    expect(await store.change(store.list[1], 'remove')).toBe(true);
    expect(fake.named('local_server_extension_change').map((call) => call.args)).toEqual([
      { projectId: 'LIB1', world: null, action: 'disable' },
      { projectId: 'PACK', world: 'world', action: 'remove' },
    ]);
    expect(store.status).toBe('Removed Title PACK.');
  });
});

describe('adding content', () => {
  it('searches the chosen kind a page of twelve at a time', async () => {
    const fake = withCore({
      local_server_extensions: () => [],
      local_server_extension_search: () => ({ hits: [{ project_id: 'A', title: 'A' }], total_hits: 30 }),
    });
    const store = new ServerExtensionsStore();
    store.kind = 'mod';
    await store.search('a b', 0);
    await store.nextPage();
    await store.nextPage();
    expect(store.hasNextPage).toBe(false);
    expect(fake.named('local_server_extension_search').map((call) => call.args)).toEqual([
      { kind: 'mod', query: 'a b', offset: 0 },
      { kind: 'mod', query: 'a b', offset: 12 },
      { kind: 'mod', query: 'a b', offset: 24 },
    ]);
  });

  it.each([
    ['12345', 12345],
    [' 7 ', 7],
    ['0', null],
    ['-5', null],
    ['1.5', null],
    ['99999999999999999999', null],
  ])('takes the CurseForge id %s as %s', (text, value) => {
    expect(curseForgeNumber(text)).toBe(value);
  });

  it('refuses CurseForge ids that are no whole numbers without calling the core', async () => {
    const fake = withCore({ local_server_extensions: () => [], local_server_extension_install_cf: () => null });
    const store = new ServerExtensionsStore();
    expect(await store.installCurseForge({ modId: '-5', fileId: '1', url: 'https://edge.cf.test/a.jar', sha1: 'x', title: '' })).toBe(false);
    expect(store.errorAt).toBe('curseforge');
    expect(fake.named('local_server_extension_install_cf')).toHaveLength(0);
    expect(await store.installCurseForge({ modId: '12', fileId: '34', url: ' https://edge.cf.test/a.jar ', sha1: 'ab', title: 'T' })).toBe(true);
    expect(fake.named('local_server_extension_install_cf')[0].args).toEqual({
      kind: 'plugin', modId: 12, fileId: 34, url: 'https://edge.cf.test/a.jar', sha1: 'ab', title: 'T', iconUrl: null,
    });
  });

  it('installs a hit as the kind it was searched as, not the kind chosen since', async () => {
    const fake = withCore({
      local_server_extensions: () => [],
      local_server_extension_search: () => ({ hits: [{ project_id: 'PACK', title: 'Pack' }], total_hits: 1 }),
      local_server_extension_install: () => null,
    });
    const store = new ServerExtensionsStore();
    store.kind = 'datapack';
    await store.search('pack', 0);
    store.kind = 'plugin';
    expect(await store.install('PACK', 'Pack')).toBe(true);
    expect(fake.named('local_server_extension_install')[0].args).toEqual({ kind: 'datapack', projectId: 'PACK' });
  });

  it('updates an entry in its own world and drops only that entry’s badge', async () => {
    const fake = withCore({
      local_server_extensions: () => [
        entry('A'),
        entry('B', { kind: 'datapack', world: 'world' }),
        entry('B', { kind: 'datapack', world: 'second', enabled: false }),
      ],
      local_server_extension_updates: () => ['B'],
      local_server_extension_install: () => null,
    });
    const store = new ServerExtensionsStore();
    await store.refresh();
    expect(await store.checkUpdates()).toBe(true);
    expect(store.list.map((e) => store.hasUpdate(e))).toEqual([false, true, true]);
    expect(await store.update(store.list[2])).toBe(true);
    expect(fake.named('local_server_extension_install')[0].args).toEqual({ kind: 'datapack', projectId: 'B', world: 'second' });
    expect(store.list.map((e) => store.hasUpdate(e))).toEqual([false, true, false]);
    expect(await store.checkUpdates()).toBe(true);
    expect(store.list.map((e) => store.hasUpdate(e))).toEqual([false, true, true]);
  });
});
