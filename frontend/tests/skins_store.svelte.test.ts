import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { PlayerLookup, SavedSkin, SkinEditorState } from '../src/bridge/records';
import { createdSkinData, labelFromFileName, localTexture, SkinsStore, toBase64 } from '../src/stores/skins.svelte';
import { fakeBridge } from './support/fake_bridge';

afterEach(() => useBridge(undefined));

const worn: SavedSkin = {
  id: 'a1', label: 'Steve', url: 'https://textures.minecraft.net/texture/worn', variant: 'classic',
  head_icon: 'data:image/png;base64,AAAA', source_uuid: null, added_at: 1,
};
const created: SavedSkin = {
  id: 'created-5-0', label: 'Painted', url: 'data:image/png;base64,iVBORw0K#created-5-0', variant: 'slim',
  head_icon: '', source_uuid: null, added_at: 2,
};
const state = (extra: Partial<SkinEditorState> = {}): SkinEditorState => ({
  account_id: 'acc', username: 'Steve', active_skin_url: worn.url, active_skin_variant: 'classic',
  active_cape: null, capes: [{ id: 'c1', state: 'INACTIVE', url: 'https://t/c1', alias: 'Migrator' }],
  saved_skins: [worn, created], ...extra,
});
const notch: PlayerLookup = { uuid: '069a', username: 'Notch', skin_url: 'https://textures.minecraft.net/texture/n', skin_variant: 'slim', cape_url: null };

describe('the helpers', () => {
  it('writes standard padded base64, also past one chunk of bytes', () => {
    expect(toBase64(new Uint8Array([0xfb, 0xff]))).toBe('+/8=');
    for (const length of [0, 1, 2, 3, 0x8000 + 7]) {
      const bytes = Uint8Array.from({ length }, (_, i) => (i * 31) & 0xff);
      const text = toBase64(bytes);
      expect(text.length % 4).toBe(0);
      // Compared in one pass: a deep equality of 32 KiB element by element takes seconds on a busy machine.
      const decoded = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      expect(decoded.length).toBe(bytes.length);
      expect(decoded.every((byte, i) => byte === bytes[i])).toBe(true);
    }
  });

  it.each([
    ['data:image/png;base64,QUJD#created-1-0', 'QUJD'],
    ['data:image/png;base64,QUJD', 'QUJD'],
    ['https://textures.minecraft.net/texture/x', null],
    ['data:image/jpeg;base64,QUJD#x', null],
  ])('finds the picture of a created skin in %s', (url, data) => {
    expect(createdSkinData(url)).toBe(data);
    expect(localTexture({ url })).toBe(data === null ? null : `data:image/png;base64,${data}`);
  });

  it.each([
    ['my skin.png', 'my skin'],
    ['C:\\Users\\me\\alex.PNG', 'alex'],
    ['/home/me/.png', '.png'],
    ['noext', 'noext'],
    ['  .png', 'Skin'],
  ])('names a dropped file %s as %s', (name, label) => {
    expect(labelFromFileName(name)).toBe(label);
  });
});

describe('the skin store', () => {
  it('loads the state and knows the worn skin', async () => {
    useBridge(fakeBridge({ get_skin_editor_state: () => state() }).bridge);
    const store = new SkinsStore();
    await store.load();
    expect(store.wornSkin).toEqual(worn);
    expect(store.isWorn(created)).toBe(false);
  });

  it('shows the refusal of the load', async () => {
    useBridge(fakeBridge({ get_skin_editor_state: () => Promise.reject('Not signed in') }).bridge);
    const store = new SkinsStore();
    await store.load();
    expect(store.error).toBe('Not signed in');
    expect(store.loaded).toBe(true);
  });

  it('wears a texture address with apply_skin and a created skin by uploading its picture', async () => {
    const fake = fakeBridge({
      get_skin_editor_state: () => state(),
      apply_skin: () => state(),
      upload_skin: () => state({ active_skin_url: 'https://textures.minecraft.net/texture/new' }),
    });
    useBridge(fake.bridge);
    const store = new SkinsStore();
    await store.load();
    await store.wear({ ...worn, url: 'https://textures.minecraft.net/texture/other', variant: 'SLIM', source_uuid: 'u1' });
    expect(fake.named('apply_skin')[0].args).toEqual({ url: 'https://textures.minecraft.net/texture/other', variant: 'slim', sourceUuid: 'u1' });
    await store.wear(created);
    expect(fake.named('upload_skin')[0].args).toEqual({ dataBase64: 'iVBORw0K', variant: 'slim', label: 'Painted' });
    expect(store.state?.active_skin_url).toBe('https://textures.minecraft.net/texture/new');
  });

  it('uploads a file as base64 with its model and name', async () => {
    const fake = fakeBridge({ upload_skin: () => state() });
    useBridge(fake.bridge);
    const store = new SkinsStore();
    expect(await store.upload(new Uint8Array([0x89, 0x50, 0x4e, 0x47]), 'slim', 'Mine')).toBe(true);
    expect(fake.named('upload_skin')[0].args).toEqual({ dataBase64: 'iVBORw==', variant: 'slim', label: 'Mine' });
    expect(store.notice).toBe('Skin uploaded and worn.');
  });

  it('wears or keeps a found player with the player named as the source', async () => {
    const fake = fakeBridge({ apply_skin: () => state(), save_skin_only: () => state() });
    useBridge(fake.bridge);
    const store = new SkinsStore();
    await store.wearPlayer(notch);
    await store.keepPlayer(notch);
    const sent = { url: notch.skin_url, variant: 'slim', sourceUsername: 'Notch', sourceUuid: '069a' };
    expect(fake.named('apply_skin')[0].args).toEqual(sent);
    expect(fake.named('save_skin_only')[0].args).toEqual(sent);
    // A player without a skin of their own has nothing to wear.
    expect(await store.wearPlayer({ ...notch, skin_url: null })).toBe(false);
    expect(fake.named('apply_skin')).toHaveLength(1);
  });

  it('sends the chosen cape, and no id to hide it', async () => {
    const fake = fakeBridge({ apply_cape: () => state() });
    useBridge(fake.bridge);
    const store = new SkinsStore();
    await store.chooseCape('c1');
    await store.chooseCape(null);
    expect(fake.named('apply_cape').map((call) => call.args)).toEqual([{ capeId: 'c1' }, {}]);
  });

  it('keeps the state but takes the new list when the creator saves', async () => {
    const fake = fakeBridge({
      get_skin_editor_state: () => state(),
      save_created_skin: () => [worn, created, { ...created, id: 'created-6-1' }],
    });
    useBridge(fake.bridge);
    const store = new SkinsStore();
    await store.load();
    expect(await store.saveCreated(new Uint8Array([1, 2, 3]), 'classic', '  Mine ')).toBe(true);
    expect(fake.named('save_created_skin')[0].args).toEqual({ dataBase64: 'AQID', variant: 'classic', label: '  Mine ' });
    expect(store.library.map((skin) => skin.id)).toEqual(['a1', 'created-5-0', 'created-6-1']);
    expect(store.state?.capes).toHaveLength(1);
    expect(store.notice).toBe('Mine is in your library.');
  });

  it('shows a refused change as it stands and keeps the old state', async () => {
    const fake = fakeBridge({
      get_skin_editor_state: () => state(),
      remove_saved_skin: () => Promise.reject("Can't remove the skin you're currently wearing."),
      rename_saved_skin: () => state({ saved_skins: [{ ...worn, label: '' }] }),
    });
    useBridge(fake.bridge);
    const store = new SkinsStore();
    await store.load();
    expect(await store.remove('a1')).toBe(false);
    expect(store.error).toBe("Can't remove the skin you're currently wearing.");
    expect(store.library).toHaveLength(2);
    expect(store.busy).toBe(false);
    // The next change clears the old refusal.
    expect(await store.rename('a1', '')).toBe(true);
    expect(fake.named('rename_saved_skin')[0].args).toEqual({ skinId: 'a1', newLabel: '' });
    expect(store.error).toBeNull();
  });

  it('runs one change at a time', async () => {
    let release!: () => void;
    const fake = fakeBridge({ apply_cape: () => new Promise((resolve) => (release = () => resolve(state()))) });
    useBridge(fake.bridge);
    const store = new SkinsStore();
    const first = store.chooseCape('c1');
    expect(await store.chooseCape(null)).toBe(false);
    release();
    expect(await first).toBe(true);
    expect(fake.named('apply_cape')).toHaveLength(1);
  });
});

describe('the player search', () => {
  it('finds the player and then the face, which may fail on its own', async () => {
    const fake = fakeBridge({
      search_player: () => notch,
      get_skin_head: () => Promise.reject('No public skin found for this account'),
    });
    useBridge(fake.bridge);
    const store = new SkinsStore();
    await store.search('notch');
    expect(store.found).toEqual({ ...notch, head: null });
    expect(store.searchError).toBeNull();
    expect(fake.named('get_skin_head')[0].args).toEqual({ id: '069a' });

    fake.answers.get_skin_head = () => 'data:image/png;base64,FACE';
    await store.search('notch');
    expect(store.found?.head).toBe('data:image/png;base64,FACE');
  });

  it('shows the refusal and forgets the last player', async () => {
    const fake = fakeBridge({ search_player: () => notch, get_skin_head: () => 'data:x' });
    useBridge(fake.bridge);
    const store = new SkinsStore();
    await store.search('Notch');
    fake.answers.search_player = () => Promise.reject('No player named "nobody" was found.');
    await store.search('nobody');
    expect(store.found).toBeNull();
    expect(store.searchError).toBe('No player named "nobody" was found.');
    expect(store.searching).toBe(false);
  });

  it('keeps the answer of the latest search when an earlier one answers last', async () => {
    const waiting: ((player: PlayerLookup) => void)[] = [];
    const fake = fakeBridge({
      search_player: () => new Promise<PlayerLookup>((resolve) => waiting.push(resolve)),
      get_skin_head: () => 'data:x',
    });
    useBridge(fake.bridge);
    const store = new SkinsStore();
    const slow = store.search('Notch');
    const fast = store.search('jeb_');
    await new Promise((resolve) => setTimeout(resolve, 0));
    waiting[1]({ ...notch, uuid: 'jeb', username: 'jeb_' });
    await fast;
    waiting[0](notch);
    await slow;
    expect(store.found?.username).toBe('jeb_');
    expect(store.searching).toBe(false);
  });
});
