import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import { BackgroundStore } from '../src/stores/background.svelte';
import { fakeBridge } from './support/fake_bridge';

const folder = '/home/p/.minecraft/ruvo/backgrounds';
const beach = { path: `${folder}/1-beach.png`, media_type: 'image' as const, filename: '1-beach.png' };
const notAvailable = (command: string) => () => Promise.reject(`${command} is not available in this version of RUVO.`);

afterEach(() => useBridge(undefined));

describe('the background library', () => {
  it.each([
    ['a listing', () => [beach], 'ready', [beach], null],
    ['a core without the listing', notAvailable('list_backgrounds'), 'unavailable', null, null],
    ['a failed listing', () => Promise.reject('Permission denied (os error 13)'), 'failed', null, 'Permission denied (os error 13)'],
  ])('after %s', async (_name, answer, state, library, error) => {
    useBridge(fakeBridge({ list_backgrounds: answer }).bridge);
    const store = new BackgroundStore();
    await store.refresh();
    expect(store.libraryState).toBe(state);
    expect(store.library).toEqual(library);
    expect(store.error).toBe(error);
    expect(store.can('import_background_bytes')).toBe(state === 'ready');
  });

  it('imports a file as its raw bytes with its name in the header, newest first', async () => {
    const stored = `${folder}/1700000000000-My_Photo.png`;
    const fake = fakeBridge({
      list_backgrounds: () => [beach],
      import_background_bytes: () => ({ path: stored, media_type: 'image', filename: 'My Photo.png', accent_color: '#ff8800' }),
    });
    useBridge(fake.bridge);
    const store = new BackgroundStore();
    await store.refresh();
    const imported = await store.importFile(new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], 'My Photo.png'));

    expect(imported?.accent_color).toBe('#ff8800');
    const [call] = fake.named('import_background_bytes');
    expect(new Uint8Array(call.args as ArrayBuffer)).toEqual(new Uint8Array([0x89, 0x50, 0x4e, 0x47]));
    expect(call.headers).toEqual({ 'x-file-name': 'My%20Photo.png' });
    // The library names the stored file, not the name it came under.
    expect(store.library?.map((file) => file.filename)).toEqual(['1700000000000-My_Photo.png', '1-beach.png']);
    // Its accent is known without asking the core again.
    expect(await store.findAccent(stored)).toBe('#ff8800');
    expect(fake.named('extract_background_accent')).toHaveLength(0);
  });

  it('refuses a file the folder does not take before sending anything', async () => {
    const fake = fakeBridge({});
    useBridge(fake.bridge);
    const store = new BackgroundStore();
    expect(await store.importFile(new File(['x'], 'notes.txt'))).toBeNull();
    expect(await store.importFile(new File([], 'empty.png'))).toBeNull();
    expect(store.error).toBe('This file is empty.');
    expect(fake.calls).toHaveLength(0);
  });

  it("shows the core's refusal of an import and of a removal", async () => {
    const fake = fakeBridge({
      list_backgrounds: () => [beach],
      import_background_bytes: () => Promise.reject('Unsupported file type. Use an image or video.'),
      delete_background: () => Promise.reject('Invalid background path.'),
    });
    useBridge(fake.bridge);
    const store = new BackgroundStore();
    await store.refresh();
    expect(await store.importFile(new File(['x'], 'a.png'))).toBeNull();
    expect(store.error).toBe('Unsupported file type. Use an image or video.');
    expect(store.can('import_background_bytes')).toBe(true);

    expect(await store.remove(beach.path)).toBe(false);
    expect(store.error).toBe('Invalid background path.');
    expect(store.library).toEqual([beach]);
  });

  it('drops a removed file from the library, and keeps it when the core refuses', async () => {
    let refuse = true;
    const fake = fakeBridge({
      list_backgrounds: () => [beach],
      delete_background: () => (refuse ? Promise.reject('Invalid background path.') : null),
      clear_custom_background: () => null,
    });
    useBridge(fake.bridge);
    const store = new BackgroundStore();
    await store.refresh();
    expect(await store.remove(beach.path)).toBe(false);
    expect(store.error).toBe('Invalid background path.');
    expect(store.library).toEqual([beach]);
    refuse = false;
    expect(await store.remove(beach.path)).toBe(true);
    expect(fake.named('delete_background').map((call) => call.args)).toEqual([{ path: beach.path }, { path: beach.path }]);
    expect(store.library).toEqual([]);
    expect(store.error).toBeNull();
  });

  it('asks for an accent once per file, and takes a failure as no accent', async () => {
    const fake = fakeBridge({
      extract_background_accent: (args) => ((args as { path: string }).path === beach.path ? '#336699' : Promise.reject('boom')),
    });
    useBridge(fake.bridge);
    const store = new BackgroundStore();
    expect(await store.findAccent(beach.path)).toBe('#336699');
    expect(await store.findAccent(beach.path)).toBe('#336699');
    expect(await store.findAccent('/elsewhere.png')).toBeNull();
    expect(store.accents).toEqual({ [beach.path]: '#336699', '/elsewhere.png': null });
    expect(fake.named('extract_background_accent')).toHaveLength(2);
  });

  it('renames a file in place, keeping what is known of it under its new path', async () => {
    const renamed = { path: `${folder}/1-dawn.png`, media_type: 'image', filename: '1-dawn.png' };
    let refuse = true;
    const fake = fakeBridge({
      list_backgrounds: () => [beach],
      rename_background: () => (refuse ? Promise.reject('A file with this name already exists.') : renamed),
      extract_background_accent: () => '#112233',
      resolve_playback_image_src: () => ({ src: '/cache/1-beach_ithumb256.jpg' }),
    });
    useBridge(fake.bridge);
    const store = new BackgroundStore();
    await store.refresh();
    await store.findAccent(beach.path);
    expect(await store.findThumbnail(beach)).toBe('/cache/1-beach_ithumb256.jpg');
    expect(await store.rename(beach.path, 'dawn')).toBeNull();
    expect(store.error).toBe('A file with this name already exists.');
    refuse = false;
    expect(await store.rename(beach.path, 'dawn')).toEqual(renamed);
    expect(fake.named('rename_background').at(-1)?.args).toEqual({ path: beach.path, name: 'dawn' });
    expect(store.library).toEqual([renamed]);
    expect(store.accents[renamed.path]).toBe('#112233');
    expect(store.thumbnails[renamed.path]).toBe('/cache/1-beach_ithumb256.jpg');
    expect(store.can('rename_background')).toBe(true);
  });

  it('asks once per file for its tile: a thumbnail of a picture, a poster of a video', async () => {
    const video = { path: `${folder}/2-clip.mp4`, media_type: 'video' as const, filename: '2-clip.mp4' };
    const fake = fakeBridge({
      resolve_playback_image_src: () => Promise.reject('Unsupported image type'),
      ensure_background_video_poster: () => '/cache/clip_poster256.jpg',
    });
    useBridge(fake.bridge);
    const store = new BackgroundStore();
    expect(await store.findThumbnail(beach)).toBeNull();
    expect(await store.findThumbnail(video)).toBe('/cache/clip_poster256.jpg');
    expect(await store.findThumbnail(video)).toBe('/cache/clip_poster256.jpg');
    expect(fake.named('resolve_playback_image_src')[0].args).toEqual({ path: beach.path, kind: 'thumb' });
    expect(fake.calls).toHaveLength(2);
  });
});
