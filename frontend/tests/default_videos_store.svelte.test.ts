import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { DefaultVideoDownloadState } from '../src/bridge/background_records';
import { DefaultVideosStore, downloadFraction, downloadText } from '../src/stores/background.svelte';
import { fakeBridge, settled } from './support/fake_bridge';

afterEach(() => useBridge(undefined));

const entries = [
  { filename: 'Galaxy.mp4', label: 'Galaxy', deleted: false },
  { filename: 'Old_Beach.mp4', label: 'Old Beach', deleted: true },
];
const state = (filename: string, change: Partial<DefaultVideoDownloadState> = {}): DefaultVideoDownloadState => ({
  filename, status: 'pending', bytes_downloaded: 0, bytes_total: null, is_remote: true, ...change,
});

describe('the default videos', () => {
  it('lists the videos with their states, follows progress and reads again on a new manifest', async () => {
    let listed = entries;
    const fake = fakeBridge({
      list_default_videos: () => listed,
      list_default_video_download_states: () => listed.map((e) => state(e.filename)),
    });
    useBridge(fake.bridge);
    const store = new DefaultVideosStore();
    await store.connect();
    expect(store.videos).toEqual(entries);
    expect(store.states['Galaxy.mp4'].status).toBe('pending');

    fake.emit('default-videos:progress', { filename: 'Galaxy.mp4', status: 'downloading', bytes_downloaded: 2_500_000, bytes_total: 10_000_000 });
    expect(downloadFraction(store.states['Galaxy.mp4'])).toBe(0.25);
    expect(downloadText(store.states['Galaxy.mp4'])).toBe('2.5 MB of 10.0 MB');
    expect(store.states['Galaxy.mp4'].is_remote).toBe(true);

    listed = [entries[0]];
    fake.emit('default-videos:manifest-updated', null);
    await settled();
    await settled();
    expect(store.videos).toEqual([entries[0]]);
    expect(fake.named('list_default_videos')).toHaveLength(2);
  });

  it('keeps progress that arrived while a listing was out over the older listed state', async () => {
    let answer: (states: DefaultVideoDownloadState[]) => void = () => {};
    const fake = fakeBridge({
      list_default_videos: () => entries,
      list_default_video_download_states: () => new Promise((resolve) => (answer = resolve)),
    });
    useBridge(fake.bridge);
    const store = new DefaultVideosStore();
    const refreshed = store.refresh();
    store.onProgress({ filename: 'Galaxy.mp4', status: 'complete', bytes_downloaded: 10, bytes_total: 10 });
    answer([state('Galaxy.mp4', { status: 'downloading', bytes_downloaded: 4, bytes_total: 10 }), state('Old_Beach.mp4')]);
    await refreshed;
    expect(store.states['Galaxy.mp4'].status).toBe('complete');
    expect(store.states['Old_Beach.mp4'].status).toBe('pending');
  });

  it('asks for the chosen video first, and a core without the list hides it', async () => {
    const fake = fakeBridge({
      prioritize_default_video_download: () => null,
      list_default_videos: () => Promise.reject('list_default_videos is not available in this version of RUVO.'),
      list_default_video_download_states: () => [],
    });
    useBridge(fake.bridge);
    const store = new DefaultVideosStore();
    await store.prioritize('Galaxy.mp4');
    expect(fake.named('prioritize_default_video_download')[0].args).toEqual({ filename: 'Galaxy.mp4' });
    await store.refresh();
    expect(store.available).toBe(false);
    expect(store.error).toBeNull();
  });

  it('says the list could not be fetched, fetches it again on retry and reads it after the run', async () => {
    let fetched = false;
    const fake = fakeBridge({
      list_default_videos: () =>
        fetched ? entries : Promise.reject('The default video list could not be fetched: Manifest request failed: Connection refused'),
      list_default_video_download_states: () => [],
      prioritize_default_video_download: () => null,
    });
    useBridge(fake.bridge);
    const store = new DefaultVideosStore();
    await store.connect();
    expect(store.listNotFetched).toBe(true);
    expect(store.videos).toBeNull();

    await store.retry();
    expect(fake.named('prioritize_default_video_download')[0].args).toEqual({ filename: '' });
    expect(store.error).toBeNull();
    expect(store.fetching).toBe(true);

    // The run fails again: the reason is back.
    fake.emit('default-videos:manifest-failed', null);
    await settled();
    await settled();
    expect(store.listNotFetched).toBe(true);
    expect(store.fetching).toBe(false);

    await store.retry();
    fetched = true;
    fake.emit('default-videos:manifest-updated', null);
    await settled();
    await settled();
    expect(store.videos).toEqual(entries);
    expect(store.error).toBeNull();
  });

  it('reads again, without a fetch, when what is on disk could not be read', async () => {
    const fake = fakeBridge({
      list_default_videos: () => Promise.reject('Permission denied (os error 13)'),
      list_default_video_download_states: () => [],
      prioritize_default_video_download: () => null,
    });
    useBridge(fake.bridge);
    const store = new DefaultVideosStore();
    await store.refresh();
    expect(store.listNotFetched).toBe(false);
    await store.retry();
    expect(fake.named('list_default_videos')).toHaveLength(2);
    expect(fake.named('prioritize_default_video_download')).toHaveLength(0);
  });

  it.each([
    [undefined, 'Waiting to download', null],
    [state('a', { status: 'downloading', bytes_downloaded: 1_000_000 }), '1.0 MB', null],
    [state('a', { status: 'failed', bytes_downloaded: 5 }), 'Download failed; tried again at the next start', null],
    [state('a', { status: 'complete', bytes_downloaded: 0, bytes_total: 0, is_remote: false }), 'Ready', 1],
  ])('describes %j as "%s"', (given, text, fraction) => {
    expect(downloadText(given)).toBe(text);
    expect(downloadFraction(given)).toBe(fraction);
  });
});
