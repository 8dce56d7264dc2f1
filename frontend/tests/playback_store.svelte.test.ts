import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import { playableAddress } from '../src/lib/background';
import { PlaybackStore } from '../src/stores/playback.svelte';
import { fakeBridge, settled } from './support/fake_bridge';

const asset = (path: string) => `asset://localhost/${encodeURIComponent(path)}`;
const clip = '/home/p/.minecraft/ruvo/backgrounds/1-clip.mp4';
const poster = '/home/p/.minecraft/ruvo/video-playback-cache/clip_poster256.jpg';
const proxy = '/home/p/.minecraft/ruvo/video-playback-cache/clip_1280.mp4';

afterEach(() => useBridge(undefined));

describe('what a video plays', () => {
  it.each([
    ['the proxy address', 'http://127.0.0.1:40123/v/a%20b.mp4', 'http://127.0.0.1:40123/v/a%20b.mp4'],
    ['a local file', clip, asset(clip)],
    ['the video service’s own address', 'https://videos.example/backend/videos/a%20b.mp4',
      'https://videos.example/backend/videos/a%20b.mp4'],
    ['another http address', 'http://example.com/v.mp4', 'http://example.com/v.mp4'],
    ['a local file whose name reads like an address', '/home/p/https://x.mp4', asset('/home/p/https://x.mp4')],
  ])('loads %s', (_name, src, expected) => {
    expect(playableAddress(src, asset)).toBe(expected);
  });

  it('shows the poster while a proxy is made, and the proxy once it is ready', async () => {
    let ready = false;
    const fake = fakeBridge({
      resolve_playback_video_src: () =>
        ready
          ? { src: proxy, is_proxy: true, proxy_pending: false, poster, is_hls: false }
          : { src: '', is_proxy: false, proxy_pending: true, poster, is_hls: false },
    });
    useBridge(fake.bridge);
    const store = new PlaybackStore();
    const first = await store.resolve({ kind: 'video', path: clip });
    expect(first).toEqual({ src: null, poster: asset(poster), failed: false });

    ready = true;
    fake.emit('video-playback:proxy-ready', { source: clip, proxy });
    await settled();
    await settled();
    expect(store.video({ kind: 'video', path: clip })).toEqual({ src: asset(proxy), poster: asset(poster), failed: false });
    expect(fake.named('resolve_playback_video_src')).toHaveLength(2);
    // Nothing waits any more: a later proxy event asks nothing.
    fake.emit('video-playback:proxy-ready', { source: 'other', proxy: 'other' });
    await settled();
    expect(fake.named('resolve_playback_video_src')).toHaveLength(2);
  });

  it('asks for a poster when the pending answer has none, and plays a default video through the proxy', async () => {
    const fake = fakeBridge({
      resolve_playback_video_src: () => ({ src: '', is_proxy: false, proxy_pending: true, poster: null, is_hls: false }),
      ensure_background_video_poster: () => poster,
      resolve_default_video_src: () => ({
        src: 'http://127.0.0.1:40123/v/Galaxy.mp4', is_local: false, is_complete: false, proxy_pending: true, is_hls: false,
      }),
    });
    useBridge(fake.bridge);
    const store = new PlaybackStore();
    expect((await store.resolve({ kind: 'video', path: clip })).poster).toBe(asset(poster));
    expect(await store.resolve({ kind: 'default', name: 'Galaxy.mp4' })).toEqual({
      src: 'http://127.0.0.1:40123/v/Galaxy.mp4', poster: null, failed: false,
    });
    expect(fake.named('resolve_default_video_src')[0].args).toEqual({ filename: 'Galaxy.mp4' });
  });

  it('takes a refused default video as one that cannot play, and tries a refused own file as it is', async () => {
    useBridge(
      fakeBridge({
        resolve_default_video_src: () => Promise.reject('Video removed: Gone.mp4'),
        resolve_playback_video_src: () => Promise.reject('Invalid video path'),
      }).bridge,
    );
    const store = new PlaybackStore();
    expect(await store.resolve({ kind: 'default', name: 'Gone.mp4' })).toEqual({ src: null, poster: null, failed: true });
    expect(await store.resolve({ kind: 'video', path: '/elsewhere/a.mp4' })).toEqual({
      src: asset('/elsewhere/a.mp4'), poster: null, failed: false,
    });
  });

  it('lists the default videos and fills in posters made now or announced later', async () => {
    const preview = { label: 'x', is_complete: true, downloading: false, bytes_downloaded: 0, bytes_total: null, deleted: false };
    const fake = fakeBridge({
      list_default_video_previews: () => [
        { ...preview, filename: 'A.mp4', poster: '/p/a.jpg' },
        { ...preview, filename: 'B.mp4', poster: null },
        { ...preview, filename: 'C.mp4', poster: null },
        { ...preview, filename: 'D.mp4', poster: null, is_complete: false, downloading: true },
      ],
      ensure_default_video_poster: (args) => ((args as { filename: string }).filename === 'B.mp4' ? '/p/b.jpg' : null),
    });
    useBridge(fake.bridge);
    const store = new PlaybackStore();
    await store.loadPreviews();
    expect(fake.named('ensure_default_video_poster').map((call) => call.args)).toEqual([{ filename: 'B.mp4' }, { filename: 'C.mp4' }]);
    fake.emit('video-playback:poster-ready', { source: '/v/C.mp4', poster: '/p/c.jpg', filename: 'C.mp4' });
    expect(store.previews?.map((entry) => entry.poster)).toEqual(['/p/a.jpg', '/p/b.jpg', '/p/c.jpg', null]);
  });
});
