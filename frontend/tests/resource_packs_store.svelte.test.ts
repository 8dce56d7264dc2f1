import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { PackSummary, ResourcePackListing } from '../src/bridge/records';
import { conversionState, ResourcePacksStore } from '../src/stores/resource_packs.svelte';
import { fakeBridge, settled, type Answer } from './support/fake_bridge';
import { zipBytes } from './support/zip';

function pack(name: string, extra: Partial<PackSummary> = {}): PackSummary {
  return {
    name,
    title: name.replace(/\.zip$/, ''),
    description: '',
    coverPngBase64: null,
    packFormat: 15,
    formatLabel: '1.20–1.20.1',
    compatible: false,
    displayVersion: '1.20.1',
    convertible: true,
    copies: [],
    error: null,
    enabled: false,
    ...extra,
  };
}

function listing(packs: PackSummary[], extra: Partial<ResourcePackListing> = {}): ResourcePackListing {
  return { mcVersion: '1.21.4', packs, notice: null, superseded: false, activeSetId: 'all', sets: [], ...extra };
}

const notAvailable = (name: string) => () => {
  throw `${name} is not available in this version of RUVO.`;
};

function withCore(answers: Record<string, Answer>) {
  const fake = fakeBridge(answers);
  useBridge(fake.bridge);
  return fake;
}

afterEach(() => useBridge(undefined));

describe('what a pack shows about its fit to the version', () => {
  const copy = { mcVersion: '1.21.4', bytes: 10, createdUnix: 1, note: null };
  it.each([
    ['an event of a conversion under way', pack('a.zip'), 'Converting…', 'converting', 'Converting…'],
    ['a finished conversion before its listing came', pack('a.zip'), 'Ready', 'ready', 'Ready'],
    ['an event with an error text', pack('a.zip'), 'ResourcePackConverter failed (1). boom', 'failed', 'ResourcePackConverter failed (1). boom'],
    ['a copy for the version', pack('a.zip', { copies: [copy], error: 'old' }), undefined, 'copy', 'Converted copy for 1.21.4'],
    ['a recorded failure', pack('a.zip', { error: 'Converter output has no pack.mcmeta.' }), undefined, 'failed', 'Converter output has no pack.mcmeta.'],
    ['a pack that fits', pack('a.zip', { compatible: true }), undefined, 'fits', 'Fits 1.21.4'],
    ['a pack without a format', pack('a.zip', { convertible: false, packFormat: null }), undefined, 'unknown', 'Declares no pack format'],
    ['a pack for an older version', pack('a.zip'), undefined, 'needs-copy', 'Made for 1.20.1'],
  ])('%s', (_, summary, message, kind, text) => {
    expect(conversionState(summary, '1.21.4', message)).toEqual({ kind, text });
  });

  it('takes a copy for another version for no copy at all', () => {
    const other = pack('a.zip', { copies: [{ mcVersion: '1.21.1', bytes: 1, createdUnix: 0, note: null }] });
    expect(conversionState(other, '1.21.4', undefined).kind).toBe('needs-copy');
  });
});

describe('conversions', () => {
  it('shows each pack’s events as they come and redraws from the batch’s answer', async () => {
    let finish: (value: unknown) => void = () => {};
    const converted = pack('old.zip', { copies: [{ mcVersion: '1.21.4', bytes: 5, createdUnix: 9, note: null }] });
    const fake = withCore({
      list_resource_packs: () => listing([pack('old.zip')]),
      ensure_resource_pack_conversions: () => new Promise((resolve) => (finish = resolve)),
    });
    const store = new ResourcePacksStore();
    await store.connect(' 1.21.4 ');
    await settled();
    expect(fake.named('ensure_resource_pack_conversions')[0].args).toEqual({ mcVersion: '1.21.4' });
    expect(store.converting).toBe(true);

    fake.emit('resource-pack-progress', { message: 'Converting…', packName: 'old.zip' });
    expect(conversionState(store.packs[0], store.mcVersion, store.progress['old.zip']).kind).toBe('converting');
    fake.emit('resource-pack-progress', { message: 'Ready', packName: 'old.zip' });
    expect(store.progress).toEqual({ 'old.zip': 'Ready' });

    finish(listing([converted]));
    await settled();
    expect(store.converting).toBe(false);
    expect(store.progress).toEqual({});
    expect(conversionState(store.packs[0], store.mcVersion, undefined).kind).toBe('copy');
  });

  it('leaves a superseded answer to the newer run and stays busy until that one answers', async () => {
    const finishers: ((value: unknown) => void)[] = [];
    const fake = withCore({
      list_resource_packs: () => listing([pack('a.zip')]),
      ensure_resource_pack_conversions: () => new Promise((resolve) => finishers.push(resolve)),
      convert_resource_pack: () => new Promise((resolve) => finishers.push(resolve)),
    });
    const store = new ResourcePacksStore();
    await store.connect('1.21.4');
    await settled();
    const explicit = store.convert('a.zip');
    await settled();
    fake.emit('resource-pack-progress', { message: 'Converting…', packName: 'a.zip' });

    finishers[0](listing([pack('stale.zip')], { superseded: true }));
    await settled();
    expect(store.converting).toBe(true);
    expect(store.packs.map((entry) => entry.name)).toEqual(['a.zip']);
    expect(store.progress).toEqual({ 'a.zip': 'Converting…' });

    finishers[1](listing([pack('a.zip', { compatible: true })]));
    expect(await explicit).toBe(true);
    expect(store.converting).toBe(false);
    expect(store.packs[0].compatible).toBe(true);
  });

  it('hides conversions the core does not have instead of showing an error', async () => {
    const fake = withCore({
      list_resource_packs: () => listing([pack('a.zip')]),
      ensure_resource_pack_conversions: notAvailable('ensure_resource_pack_conversions'),
    });
    const store = new ResourcePacksStore();
    await store.connect('1.21.4');
    await settled();
    expect(store.conversions).toBe('unavailable');
    expect(store.conversionError).toBeNull();
    expect(store.error).toBeNull();

    await store.setVersion('1.20.1');
    expect(fake.named('ensure_resource_pack_conversions').length).toBe(1);
    expect(fake.named('list_resource_packs').map((call) => call.args)).toEqual([{ mcVersion: '1.21.4' }, { mcVersion: '1.20.1' }]);
  });

  it('shows a failed run apart from the listing, which stays', async () => {
    withCore({
      list_resource_packs: () => listing([pack('a.zip')]),
      ensure_resource_pack_conversions: () => {
        throw 'Could not download ResourcePackConverter (HTTP 404 Not Found).';
      },
    });
    const store = new ResourcePacksStore();
    await store.connect('1.21.4');
    await settled();
    expect(store.conversionError).toBe('Could not download ResourcePackConverter (HTTP 404 Not Found).');
    expect(store.error).toBeNull();
    expect(store.packs.length).toBe(1);
  });

  it('runs no conversion without a version', async () => {
    const fake = withCore({ list_resource_packs: () => listing([], { mcVersion: '' }) });
    const store = new ResourcePacksStore();
    await store.connect('  ');
    await settled();
    expect(fake.named('ensure_resource_pack_conversions').length).toBe(0);
  });

  it('forgets a deleted copy’s last event', async () => {
    withCore({
      list_resource_packs: () => listing([pack('a.zip')]),
      ensure_resource_pack_conversions: notAvailable('ensure_resource_pack_conversions'),
      delete_resource_pack_copy: () => listing([pack('a.zip')]),
    });
    const store = new ResourcePacksStore();
    await store.connect('1.21.4');
    store.progress = { 'a.zip': 'Ready', 'b.zip': 'Converting…' };
    expect(await store.deleteCopy('a.zip')).toBe(true);
    expect(store.progress).toEqual({ 'b.zip': 'Converting…' });
  });
});

describe('changes to the packs', () => {
  it('puts a pack on top by switching it off and on again, in that order', async () => {
    const fake = withCore({
      list_resource_packs: () => listing([pack('a.zip', { enabled: true })]),
      ensure_resource_pack_conversions: notAvailable('ensure_resource_pack_conversions'),
      set_resource_pack_enabled: (args) => listing([pack('a.zip', { enabled: (args as { enabled: boolean }).enabled })]),
    });
    const store = new ResourcePacksStore();
    await store.connect('1.21.4');
    expect(await store.moveToTop('a.zip')).toBe(true);
    expect(fake.named('set_resource_pack_enabled').map((call) => call.args)).toEqual([
      { name: 'a.zip', enabled: false, mcVersion: '1.21.4' },
      { name: 'a.zip', enabled: true, mcVersion: '1.21.4' },
    ]);
    expect(store.packs[0].enabled).toBe(true);
  });

  it('shows the listing of the version asked for last when an older answer arrives after it', async () => {
    const answers: Record<string, (value: ResourcePackListing) => void> = {};
    withCore({
      list_resource_packs: (args) =>
        new Promise<ResourcePackListing>((resolve) => (answers[(args as { mcVersion: string }).mcVersion] = resolve)),
      ensure_resource_pack_conversions: notAvailable('ensure_resource_pack_conversions'),
    });
    const store = new ResourcePacksStore();
    const opened = store.connect('');
    await settled();
    expect(Object.keys(answers)).toEqual(['']);
    const chosen = store.setVersion('1.21.1');
    answers['1.21.1'](listing([pack('a.zip', { compatible: true })], { mcVersion: '1.21.1' }));
    await chosen;
    answers[''](listing([pack('a.zip')], { mcVersion: '' }));
    await opened;
    expect(store.listing?.mcVersion).toBe('1.21.1');
    expect(store.packs[0].compatible).toBe(true);
  });

  it('keeps the listing and shows the core’s text when a change is refused', async () => {
    withCore({
      list_resource_packs: () => listing([pack('a.zip')]),
      ensure_resource_pack_conversions: notAvailable('ensure_resource_pack_conversions'),
      create_resource_pack_set: () => {
        throw 'Choose a name for this resource pack set.';
      },
    });
    const store = new ResourcePacksStore();
    await store.connect('1.21.4');
    expect(await store.createSet('   ')).toBe(false);
    expect(store.error).toBe('Choose a name for this resource pack set.');
    expect(store.packs.map((entry) => entry.name)).toEqual(['a.zip']);
  });

  it('shows a stored set’s own packs and every pack for the full folder', async () => {
    const sets = [{ id: 'rp-1', name: 'PvP', packs: ['b.zip', 'gone.zip'] }];
    withCore({
      list_resource_packs: () => listing([pack('a.zip'), pack('b.zip')], { sets, activeSetId: 'rp-1' }),
      ensure_resource_pack_conversions: notAvailable('ensure_resource_pack_conversions'),
      set_active_resource_pack_set: () => listing([pack('a.zip'), pack('b.zip')], { sets, activeSetId: 'all' }),
    });
    const store = new ResourcePacksStore();
    await store.connect('1.21.4');
    expect(store.activeSet?.name).toBe('PvP');
    expect(store.visiblePacks.map((entry) => entry.name)).toEqual(['b.zip']);
    await store.activateSet('all');
    expect(store.activeSet).toBeNull();
    expect(store.visiblePacks.map((entry) => entry.name)).toEqual(['a.zip', 'b.zip']);
  });

  it('sends a dropped zip as bytes with its name and the version in encoded headers, then converts', async () => {
    const fake = withCore({
      list_resource_packs: () => listing([]),
      ensure_resource_pack_conversions: () => listing([pack('Mein Paket ä.zip')]),
      import_resource_pack_bytes: () => listing([pack('Mein Paket ä.zip')]),
    });
    const store = new ResourcePacksStore();
    await store.connect('1.21.4');
    await settled();
    const bytes = zipBytes({ 'pack.mcmeta': '{}' });
    expect(await store.importDropped({ name: 'Mein Paket ä.zip', arrayBuffer: async () => bytes.buffer })).toBe(true);
    const [call] = fake.named('import_resource_pack_bytes');
    expect(new Uint8Array(call.args as ArrayBuffer)).toEqual(bytes);
    expect(call.headers).toEqual({ 'x-file-name': 'Mein%20Paket%20%C3%A4.zip', 'x-mc-version': '1.21.4' });
    await settled();
    expect(fake.named('ensure_resource_pack_conversions').length).toBe(2);
  });

  it('refuses a dropped file that is no zip without calling the core', async () => {
    const fake = withCore({ list_resource_packs: () => listing([]), ensure_resource_pack_conversions: () => listing([]) });
    const store = new ResourcePacksStore();
    await store.connect('1.21.4');
    expect(await store.importDropped({ name: 'notes.txt', arrayBuffer: async () => new ArrayBuffer(2) })).toBe(false);
    expect(store.error).toBe('notes.txt is not a .zip resource pack.');
    expect(fake.named('import_resource_pack_bytes').length).toBe(0);
  });

  it('exports the pack itself with no version and a copy with its version', async () => {
    const fake = withCore({
      list_resource_packs: () => listing([pack('a.zip')]),
      ensure_resource_pack_conversions: notAvailable('ensure_resource_pack_conversions'),
      export_resource_pack: () => null,
    });
    const store = new ResourcePacksStore();
    await store.connect('1.21.4');
    expect(await store.exportPack('a.zip', ' /out/a.zip ', null)).toBe(true);
    expect(await store.exportPack('a.zip', '/out/a-1.21.4.zip', '1.21.4')).toBe(true);
    expect(fake.named('export_resource_pack').map((call) => call.args)).toEqual([
      { packName: 'a.zip', mcVersion: null, destPath: '/out/a.zip' },
      { packName: 'a.zip', mcVersion: '1.21.4', destPath: '/out/a-1.21.4.zip' },
    ]);
    expect(store.status).toBe('Saved to /out/a-1.21.4.zip.');
    expect(await store.exportPack('a.zip', '  ', null)).toBe(false);
    expect(fake.named('export_resource_pack').length).toBe(2);
  });

  it('imports the paths the chooser gives, and nothing when it is cancelled', async () => {
    let picked: unknown = ['/home/p/A.zip', '/home/p/B.zip'];
    const fake = withCore({
      list_resource_packs: () => listing([]),
      ensure_resource_pack_conversions: notAvailable('ensure_resource_pack_conversions'),
      'plugin:dialog|open': () => picked,
      import_resource_packs: () => listing([pack('A.zip'), pack('B.zip')], { notice: 'one failed' }),
    });
    const store = new ResourcePacksStore();
    await store.connect('1.21.4');
    expect(await store.pickAndImport(false)).toBe(true);
    expect(fake.named('plugin:dialog|open')[0].args).toMatchObject({ directory: false, multiple: true });
    expect(fake.named('import_resource_packs')[0].args).toEqual({ paths: ['/home/p/A.zip', '/home/p/B.zip'], mcVersion: '1.21.4' });
    expect(store.listing?.notice).toBe('one failed');
    picked = null;
    expect(await store.pickAndImport(true)).toBe(false);
    expect(fake.named('import_resource_packs').length).toBe(1);
  });
});
