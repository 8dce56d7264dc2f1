// The stores refuse at the field what the core would take or answer in its own words, and drop what
// no longer applies.
import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { JavaRuntimeInfo, Modpack, PackSummary, ResourcePackListing, Settings } from '../src/bridge/records';
import { errorFor } from '../src/lib/attempt';
import { InstancesStore } from '../src/stores/instances.svelte';
import { ModsStore } from '../src/stores/mods.svelte';
import { ResourcePacksStore } from '../src/stores/resource_packs.svelte';
import { SettingsStore } from '../src/stores/settings.svelte';
import { ShadersStore } from '../src/stores/shaders.svelte';
import { SkinsStore } from '../src/stores/skins.svelte';
import { fakeBridge, settled, type Answer } from './support/fake_bridge';
import { zipBytes } from './support/zip';

function withCore(answers: Record<string, Answer>) {
  const fake = fakeBridge(answers);
  useBridge(fake.bridge);
  return fake;
}

afterEach(() => useBridge(undefined));

function modpack(id: string): Modpack {
  const mods = [{ slug: 'sodium', title: 'Sodium', icon_url: null, enabled: true, local_file: null, version_id: null }];
  return { id, name: id, base: 'custom', performance_enabled: false, mods, dependency_overrides: {}, auto_default: null, loader: 'fabric', icon_url: null };
}

describe('the mods screen', () => {
  function modsCore(extra: Record<string, Answer> = {}) {
    const record = { modpacks: [modpack('one'), modpack('two')], active_modpack_id: 'one', modpack_explicitly_selected: true };
    return {
      record,
      fake: withCore({
        list_modpacks: () => record,
        get_ruvoui_connected: () => false,
        get_modpack_folder: () => '/games/cloud-mods/one',
        set_active_modpack: (args) => (record.active_modpack_id = (args as { id: string }).id),
        ...extra,
      }),
    };
  }

  it('refuses bad names, pins and files at their field without asking the core', async () => {
    const { fake } = modsCore({ set_mod_version: () => null });
    const store = new ModsStore();
    await store.connect();
    expect(await store.create('../../etc', 'fabric')).toBe(false);
    expect(errorFor(store, 'new-pack')).toMatch(/may not contain/);
    expect(errorFor(store, null)).toBeNull();

    expect(await store.pinVersion('sodium', '???')).toBe(false);
    expect(errorFor(store, 'pin:sodium')).toBe('A version id holds letters, digits and . _ + - only.');
    expect(await store.pinVersion('sodium', 'mc1.20.1-0.5.8')).toBe(true);
    expect(store.error).toBeNull();
    expect(store.notice).toEqual({ at: 'pin:sodium', text: 'Pinned to mc1.20.1-0.5.8.' });

    expect(store.addTypedFile({ filename: 'x.txt', url: 'ftp://nope', sha1: null })).toBe(false);
    expect(store.files).toEqual([]);
    expect(errorFor(store, 'file')).toBe('A mod file is a .jar file.');
    expect(fake.named('create_modpack')).toEqual([]);
    expect(fake.named('set_mod_version').length).toBe(1);
  });

  it('clears one run\'s answer at the next and every run at a change of modpack', async () => {
    let failInstall = true;
    const { fake } = modsCore({
      verify_mod_files: () => [],
      install_mod_files: () => {
        if (failInstall) throw 'Could not write the mods folder.';
        fake.emit('mods:log', '[OK] a.jar');
        return { installed: ['a.jar'], cached: [], removed: [], failed: [] };
      },
    });
    const store = new ModsStore();
    await store.connect();
    expect(await store.verify('1.20.1')).toBe(true);
    expect(store.missing).toEqual([]);
    expect(await store.install('1.20.1')).toBe(false);
    expect(store.missing).toBeNull();
    expect(errorFor(store, 'install')).toBe('Could not write the mods folder.');

    failInstall = false;
    await store.install('1.20.1');
    expect(store.result?.installed).toEqual(['a.jar']);
    expect(store.log).toEqual(['[OK] a.jar']);
    await store.select('two');
    expect([store.log, store.result, store.progress, store.missing]).toEqual([[], null, null, null]);
  });

  it('refuses a dropped jar that is no archive', async () => {
    const { fake } = modsCore({ import_local_mod_bytes: () => null });
    const store = new ModsStore();
    await store.connect();
    const junk = new TextEncoder().encode('hello');
    expect(await store.importLocalFile({ name: 'fake.jar', arrayBuffer: async () => junk.buffer })).toBe(false);
    expect(store.error).toBe('fake.jar is not a jar file: it may be damaged or only named .jar.');
    expect(fake.named('import_local_mod_bytes')).toEqual([]);
  });
});

describe('game directories', () => {
  const config = { active_id: 'default', instances: [{ id: 'default', name: 'Default', path: '/home/me/.minecraft' }] };

  it('refuses the root, duplicates and relative paths, and says what a file path is', async () => {
    const fake = withCore({
      get_game_instances: () => config,
      add_game_instance: () => {
        throw 'Not a directory (os error 20)';
      },
    });
    const store = new InstancesStore();
    await store.refresh();
    for (const [path, problem] of [
      ['/', /root folder/],
      ['/home/me/.minecraft/', /already in the list/],
      ['games', /full folder path/],
    ] as const) {
      expect(await store.add('Mine', path)).toBe(false);
      expect(errorFor(store, 'add')).toMatch(problem);
    }
    expect(fake.named('add_game_instance')).toEqual([]);
    expect(await store.add('Mine', '/home/me/notes.txt')).toBe(false);
    expect(errorFor(store, 'add')).toBe('This path is a file, not a folder.');
  });
});

describe('saving the settings', () => {
  const base = { ram_gb: 4, selected_version: '1.20.1' } as Settings;
  const info = (source: JavaRuntimeInfo['launch_source']): JavaRuntimeInfo => ({
    detected_path: '/usr/lib/jvm/java-17/bin/java',
    detected_version: 17,
    settings_executable: '/no/such/java',
    settings_major_override: null,
    launch_path: source ? '/usr/lib/jvm/java-17/bin/java' : null,
    launch_version: source ? 17 : null,
    launch_source: source,
    target_major: 17,
    required_java: 17,
  });

  async function loaded(answers: Record<string, Answer>) {
    const fake = withCore({ get_settings: () => base, get_system_info: () => ({ min_ram_gb: 1, max_ram_gb: 16, recommended_ram_gb: 4 }), ...answers });
    const store = new SettingsStore();
    await store.load();
    return { fake, store };
  }

  it('refuses a Java path the launch would not use, until the player changes it', async () => {
    const { fake, store } = await loaded({ get_java_runtime_info: () => info('system'), save_settings: () => null });
    store.draft!.java_executable = '/no/such/java';
    expect(await store.save()).toBe(false);
    expect(store.standingFieldErrors.java_executable).toBe(
      'No usable Java at /no/such/java: a launch would use /usr/lib/jvm/java-17/bin/java (Java 17) instead.',
    );
    expect(fake.named('save_settings')).toEqual([]);
    store.draft!.java_executable = '/opt/java/bin/java';
    expect(store.standingFieldErrors).toEqual({});
  });

  it.each([
    ['a relative Java path', { java_executable: 'java' }, 'java_executable'],
    ['an open quote', { version_jvm_args: { '1.20.1': '-Dname="a b' } }, 'version_jvm_args'],
  ])('refuses %s before asking the core', async (_, change, key) => {
    const { fake, store } = await loaded({ save_settings: () => null });
    Object.assign(store.draft!, change);
    expect(await store.save()).toBe(false);
    expect(Object.keys(store.standingFieldErrors)).toEqual([key]);
    expect(fake.calls.map((call) => call.command)).toEqual(['get_settings', 'get_system_info']);
  });

  it('saves a Java path the launch uses', async () => {
    const { fake, store } = await loaded({ get_java_runtime_info: () => info('manual'), save_settings: () => null });
    store.draft!.java_executable = '/opt/java/bin/java';
    expect(await store.save()).toBe(true);
    expect(fake.named('save_settings').length).toBe(1);
  });
});

describe('the pack imports', () => {
  const summary = (name: string, error: string | null = null): PackSummary => ({
    name, title: name, description: '', coverPngBase64: null, packFormat: 34, formatLabel: '1.21', compatible: true,
    displayVersion: '1.21', convertible: true, copies: [], error, enabled: false,
  });
  const listing = (packs: PackSummary[]): ResourcePackListing => ({ mcVersion: '1.21.1', packs, notice: null, superseded: false, activeSetId: 'all', sets: [] });

  it('refuses a relative path, names an unreadable import at its field and lets a later change end a conversion error', async () => {
    let packs: PackSummary[] = [];
    let conversionFails = true;
    const fake = withCore({
      list_resource_packs: () => listing(packs),
      ensure_resource_pack_conversions: () => {
        if (conversionFails) throw 'Downloaded ResourcePackConverter is not a valid jar.';
        return listing(packs);
      },
      import_resource_packs: () => listing((packs = [summary('Broken.zip', 'Not a zip archive.')])),
      set_resource_pack_enabled: () => listing(packs),
    });
    const store = new ResourcePacksStore();
    await store.connect('1.21.1');
    await settled();
    expect(store.conversionError).toBe('Downloaded ResourcePackConverter is not a valid jar.');

    expect(await store.importPaths(['relative/path.zip'])).toBe(false);
    expect(errorFor(store, 'import')).toBe('relative/path.zip is not a full path: give it starting with /.');
    expect(fake.named('import_resource_packs')).toEqual([]);

    conversionFails = false;
    expect(await store.importPaths(['/tmp/Broken.zip'])).toBe(true);
    expect(errorFor(store, 'import')).toBe('Broken.zip is not a resource pack the game reads: Not a zip archive.');
    expect(store.conversionError).toBeNull();
  });

  it('refuses a dropped pack of the other kind', async () => {
    const fake = withCore({ import_shader_pack_bytes: () => ({ shaders: [], activeName: null, notice: null }) });
    const store = new ShadersStore();
    const resource = zipBytes({ 'pack.mcmeta': '{}' });
    expect(await store.importDropped({ name: 'Faithful.zip', arrayBuffer: async () => resource.buffer })).toBe(false);
    expect(store.error).toBe('Faithful.zip is a resource pack, not a shader pack.');
    expect(fake.named('import_shader_pack_bytes')).toEqual([]);
  });
});

describe('the player search', () => {
  it('sends only a name a player can have', async () => {
    const fake = withCore({ search_player: () => ({ uuid: 'u', username: 'Notch', skin_url: null, skin_variant: 'classic', cape_url: null }), get_skin_head: () => null });
    const store = new SkinsStore();
    await store.search('a b!');
    expect(store.searchError).toBe('Player names are 3 to 16 letters, digits or underscores.');
    await store.search(' Notch ');
    expect(fake.named('search_player').map((call) => call.args)).toEqual([{ username: 'Notch' }]);
  });
});
