import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { ModEntry, Modpack, ModpackInspection, ModsStoreRecord } from '../src/bridge/records';
import { inspectionFileSpecs, MODS_LOG_LIMIT, ModsStore, modsFolderFileName, parseSharedModpack } from '../src/stores/mods.svelte';
import { fakeBridge, type Answer } from './support/fake_bridge';
import { zipBytes } from './support/zip';

function entry(slug: string, extra: Partial<ModEntry> = {}): ModEntry {
  return { slug, title: slug, icon_url: null, enabled: true, local_file: null, version_id: null, ...extra };
}

function pack(id: string, mods: ModEntry[] = []): Modpack {
  return {
    id,
    name: id,
    base: 'custom',
    performance_enabled: false,
    mods,
    dependency_overrides: {},
    auto_default: null,
    loader: 'fabric',
    icon_url: null,
  };
}

const folder = '/home/p/.minecraft/cloud-mods/mine-1-20-1';

function withCore(record: ModsStoreRecord, extra: Record<string, Answer> = {}) {
  const fake = fakeBridge({
    list_modpacks: () => record,
    get_ruvoui_connected: () => false,
    get_modpack_folder: () => folder,
    ...extra,
  });
  useBridge(fake.bridge);
  return fake;
}

afterEach(() => useBridge(undefined));

describe('the install of mod files', () => {
  it('shows progress and log lines as they come and keeps the enabled local jars', async () => {
    const local = entry('local:own.jar', { local_file: 'own.jar' });
    const off = entry('local:off.jar', { local_file: 'off.jar', enabled: false });
    let finish: (value: unknown) => void = () => {};
    const fake = withCore(
      { modpacks: [pack('mine', [entry('sodium'), local, off])], active_modpack_id: 'mine', modpack_explicitly_selected: true },
      { install_mod_files: () => new Promise((resolve) => (finish = resolve)), sync_local_mods: () => null },
    );
    const store = new ModsStore();
    await store.connect();
    store.addFile({ filename: 'a.jar', url: 'https://cdn.test/a.jar', sha1: null });
    const done = store.install(' 1.20.1 ');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(store.busy).toBe('install');
    expect(await store.install('1.20.1')).toBe(false);

    fake.emit('mods:progress', { message: 'Downloading a.jar', progress: 0 });
    expect(store.progress).toEqual({ message: 'Downloading a.jar', progress: 0 });
    fake.emit('mods:log', '[OK] a.jar');
    expect(store.log).toEqual(['[OK] a.jar']);
    finish({ installed: ['a.jar'], cached: [], removed: [], failed: [] });
    expect(await done).toBe(true);

    expect(fake.named('get_modpack_folder')[0].args).toMatchObject({ mcVersion: '1.20.1', modpack: { id: 'mine' } });
    expect(fake.named('install_mod_files')[0].args).toEqual({
      folder,
      files: [{ filename: 'a.jar', url: 'https://cdn.test/a.jar', sha1: null }],
      keep: ['own.jar'],
      preserveRuvoui: true,
    });
    expect(fake.named('install_mod_files').length).toBe(1);
    expect(fake.named('sync_local_mods')[0].args).toEqual({ modpackId: 'mine', folder, filenames: ['own.jar'] });
    expect(store.result?.installed).toEqual(['a.jar']);
    expect(store.busy).toBeNull();
  });

  it('keeps only the newest log lines', async () => {
    const fake = withCore({ modpacks: [], active_modpack_id: '', modpack_explicitly_selected: false });
    const store = new ModsStore();
    await store.connect();
    for (let i = 0; i < MODS_LOG_LIMIT + 5; i++) fake.emit('mods:log', `line ${i}`);
    expect(store.log.length).toBe(MODS_LOG_LIMIT);
    expect(store.log[0]).toBe('line 5');
    expect(store.log.at(-1)).toBe(`line ${MODS_LOG_LIMIT + 4}`);
  });

  it('shows the refusal and is free again for the next try', async () => {
    withCore(
      { modpacks: [pack('mine')], active_modpack_id: 'mine', modpack_explicitly_selected: true },
      {
        install_mod_files: () => {
          throw 'Unsafe file name: ../x.jar';
        },
      },
    );
    const store = new ModsStore();
    await store.connect();
    expect(await store.install('1.20.1')).toBe(false);
    expect(store.error).toBe('Unsafe file name: ../x.jar');
    expect(store.busy).toBeNull();
  });

  it('asks for a modpack and a version before calling the core', async () => {
    const fake = withCore({ modpacks: [pack('mine')], active_modpack_id: 'gone', modpack_explicitly_selected: true });
    const store = new ModsStore();
    await store.connect();
    expect(await store.install('1.20.1')).toBe(false);
    expect(store.error).toBe('Choose a modpack first.');
    store.store = { ...store.store, active_modpack_id: 'mine' };
    expect(await store.verify('  ')).toBe(false);
    expect(store.error).toBe('Give the Minecraft version to install for.');
    expect(fake.named('get_modpack_folder')).toEqual([]);
  });
});

describe('the in-game interface mod', () => {
  it('shows whether the game is connected and the jar\'s progress', async () => {
    const fake = withCore({ modpacks: [], active_modpack_id: '', modpack_explicitly_selected: false }, { get_ruvoui_connected: () => true });
    const store = new ModsStore();
    await store.connect();
    expect(store.ruvoUiConnected).toBe(true);
    const progress = { phase: 'download', filename: 'ruvoui-1.2.jar', version: '1.2', downloaded: 512, total: 1024, progress: 0.5 };
    fake.emit('ruvoui:progress', progress);
    expect(store.ruvoUiProgress).toEqual(progress);
  });
});

describe('modpack edits', () => {
  it('reads the store back after every edit, refused or not', async () => {
    let record: ModsStoreRecord = { modpacks: [pack('a')], active_modpack_id: 'a', modpack_explicitly_selected: false };
    const fake = withCore(record, {
      create_modpack: () => {
        record = { ...record, modpacks: [...record.modpacks, pack('b')] };
        return pack('b');
      },
      delete_modpack: () => {
        throw 'Modpack not found';
      },
    });
    fake.answers.list_modpacks = () => record;
    const store = new ModsStore();
    await store.connect();
    expect(await store.create('  b  ', 'quilt')).toBe(true);
    expect(fake.named('create_modpack')[0].args).toEqual({ name: 'b', loader: 'quilt', iconUrl: null });
    expect(store.store.modpacks.map((p) => p.id)).toEqual(['a', 'b']);

    expect(await store.remove('zzz')).toBe(false);
    expect(store.error).toBe('Modpack not found');
    expect(fake.named('list_modpacks').length).toBe(3);
  });

  it('sends each mod edit for the active modpack', async () => {
    const ok = () => null;
    const fake = withCore(
      { modpacks: [pack('a', [entry('sodium')])], active_modpack_id: 'a', modpack_explicitly_selected: true },
      { set_mod_enabled: ok, set_mod_version: ok, set_dependency_override: ok, clear_dependency_override: ok },
    );
    const store = new ModsStore();
    await store.connect();
    await store.setModEnabled('sodium', false);
    await store.pinVersion('sodium', ' abc123 ');
    await store.pinVersion('sodium', '   ');
    await store.setOverride(' fabric-api ', ' v9 ');
    await store.clearOverride('fabric-api');
    expect(fake.calls.filter((call) => !['list_modpacks', 'get_ruvoui_connected'].includes(call.command))).toEqual([
      { command: 'set_mod_enabled', args: { modpackId: 'a', slug: 'sodium', enabled: false }, headers: undefined },
      { command: 'set_mod_version', args: { modpackId: 'a', slug: 'sodium', versionId: 'abc123' }, headers: undefined },
      { command: 'set_mod_version', args: { modpackId: 'a', slug: 'sodium', versionId: null }, headers: undefined },
      { command: 'set_dependency_override', args: { modpackId: 'a', projectKey: 'fabric-api', versionId: 'v9' }, headers: undefined },
      { command: 'clear_dependency_override', args: { modpackId: 'a', projectKey: 'fabric-api' }, headers: undefined },
    ]);
    expect(await store.setOverride('fabric-api', '')).toBe(false);
  });
});

describe('local jars', () => {
  it('sends a dropped jar with its encoded name and the active modpack in headers', async () => {
    const fake = withCore(
      { modpacks: [pack('mine pack')], active_modpack_id: 'mine pack', modpack_explicitly_selected: true },
      { import_local_mod_bytes: () => entry('local:Grüne Mod.jar', { local_file: 'Grüne Mod.jar' }) },
    );
    const store = new ModsStore();
    await store.connect();
    const bytes = zipBytes({ 'fabric.mod.json': '{}' });
    expect(await store.importLocalFile({ name: 'Grüne Mod.jar', arrayBuffer: async () => bytes.buffer })).toBe(true);
    const call = fake.named('import_local_mod_bytes')[0];
    expect(new Uint8Array(call.args as ArrayBuffer)).toEqual(bytes);
    expect(call.headers).toEqual({ 'x-file-name': 'Gr%C3%BCne%20Mod.jar', 'x-modpack-id': 'mine%20pack' });

    expect(await store.importLocalFile({ name: 'notes.txt', arrayBuffer: async () => bytes.buffer })).toBe(false);
    expect(store.error).toBe('notes.txt is not a jar.');
    expect(fake.named('import_local_mod_bytes').length).toBe(1);
  });

  it('stages a jar and pastes it into the active modpack', async () => {
    const fake = withCore(
      { modpacks: [pack('a'), pack('b')], active_modpack_id: 'a', modpack_explicitly_selected: true },
      {
        stage_local_mod_for_clipboard: () => entry('local:staged:x.jar', { local_file: 'x-1.jar' }),
        adopt_staged_local_mod: () => entry('local:x.jar', { local_file: 'x.jar' }),
      },
    );
    const store = new ModsStore();
    await store.connect();
    await store.stage('x.jar');
    expect(store.staged?.local_file).toBe('x-1.jar');
    store.store = { ...store.store, active_modpack_id: 'b' };
    fake.answers.list_modpacks = () => store.store;
    expect(await store.adoptStaged()).toBe(true);
    expect(fake.named('adopt_staged_local_mod')[0].args).toEqual({ targetModpackId: 'b', stagedFilename: 'x-1.jar' });
    expect(store.staged).toBeNull();
  });
});

describe('a modpack link', () => {
  const inspection: ModpackInspection = {
    format: 'modrinth',
    name: 'Pack',
    version: '1',
    minecraft: '1.20.1',
    loader: 'fabric',
    modrinth_files: [
      { path: 'mods/a.jar', sha1: 'aa', downloads: ['https://cdn.test/a.jar'] },
      { path: 'mods\\b.jar', sha1: '', downloads: ['ftp://x', 'https://cdn.test/b.jar'] },
      { path: 'resourcepacks/r.zip', sha1: 'cc', downloads: ['https://cdn.test/r.zip'] },
      { path: 'mods/sub/c.jar', sha1: 'dd', downloads: ['https://cdn.test/c.jar'] },
      { path: 'mods/d.jar', sha1: 'ee', downloads: [] },
    ],
    curseforge_files: [],
    skipped_files: 0,
  };

  it('turns the files of the mods folder into install specs', () => {
    expect(inspectionFileSpecs(inspection)).toEqual([
      { filename: 'a.jar', url: 'https://cdn.test/a.jar', sha1: 'aa' },
      { filename: 'b.jar', url: 'https://cdn.test/b.jar', sha1: null },
    ]);
    expect(['mods/..', 'mods/', 'mods/x.zip', 'x.jar'].map(modsFolderFileName)).toEqual([null, null, null, null]);
  });

  it.each([
    ['an inspection', () => inspection, 'done', null],
    ['a refusal', () => Promise.reject('The modpack could not be downloaded'), 'failed', 'The modpack could not be downloaded'],
  ])('answers %s', async (_, answer, state, error) => {
    withCore({ modpacks: [], active_modpack_id: '', modpack_explicitly_selected: false }, { inspect_modpack_archive: answer });
    const store = new ModsStore();
    await store.connect();
    await store.inspect(' https://x.test/p.mrpack ');
    expect(store.inspectState).toBe(state);
    expect(store.inspectError).toBe(error);
  });
});

describe('a shared modpack', () => {
  it.each([
    ['the payload alone', '{"base":"sodium","performance_enabled":true,"mods":[]}', ''],
    ['a name beside it', '{"name":"Friends","modpack":{"base":"sodium","performance_enabled":true,"mods":[]}}', 'Friends'],
  ])('reads %s', (_, text, name) => {
    expect(parseSharedModpack(text)).toEqual({ name, payload: { base: 'sodium', performance_enabled: true, mods: [] } });
  });

  it.each([
    ['not JSON', '{', 'The shared modpack is not valid JSON.'],
    ['a list', '[]', 'The shared modpack must be a JSON object.'],
    ['no mods', '{"base":"custom"}', 'The shared modpack holds no list of mods.'],
  ])('refuses %s without calling the core', async (_, text, message) => {
    const fake = withCore({ modpacks: [], active_modpack_id: '', modpack_explicitly_selected: false });
    const store = new ModsStore();
    expect(await store.importShared(text, 'x')).toBe(false);
    expect(store.error).toBe(message);
    expect(fake.named('import_shared_modpack')).toEqual([]);
  });
});
