// The background library (the pictures and videos of the backgrounds folder), imports and
// removals, the accent colours the core finds in them, and the slideshow's current item. What is
// shown follows the settings record; this store only knows the files.

import { errorText, invoke, invokeWithBytes, isNotAvailable, listen } from '../bridge/client';
import type {
  BackgroundFile,
  DefaultVideoDownloadState,
  DefaultVideoEntry,
  DefaultVideoProgress,
  ImportedBackground,
} from '../bridge/background_records';
import { fileNameHeader, importRefusal, nextSlide } from '../lib/background';

export type LibraryState = 'unknown' | 'loading' | 'ready' | 'unavailable' | 'failed';

function storedName(path: string): string {
  return path.split(/[\\/]/).pop() || 'background';
}

export class BackgroundStore {
  library = $state<BackgroundFile[] | null>(null);
  libraryState = $state<LibraryState>('unknown');
  error = $state<string | null>(null);
  importing = $state(false);
  // The accent the core found in a shown file, by path (null: none found).
  accents = $state<Record<string, string | null>>({});
  slide = $state<BackgroundFile | null>(null);
  // A tile's picture, by path: a thumbnail copy of a picture or a video's poster (null: none).
  thumbnails = $state<Record<string, string | null>>({});
  private asked = new Set<string>();
  private thumbnailsAsked = new Set<string>();

  // Whether the screen offers an action on the library: once it has been read.
  can(_command: 'import_background_bytes' | 'delete_background' | 'clear_custom_background' | 'rename_background'): boolean {
    return this.libraryState === 'ready';
  }

  async refresh(): Promise<void> {
    this.libraryState = 'loading';
    try {
      this.library = await invoke('list_backgrounds');
      this.libraryState = 'ready';
      this.error = null;
    } catch (failure) {
      this.library = null;
      this.libraryState = isNotAvailable(failure) ? 'unavailable' : 'failed';
      this.error = this.libraryState === 'failed' ? errorText(failure) : null;
    }
  }

  // Stores a picked file in the backgrounds folder; its entry, or null with `error` set.
  async importFile(file: File): Promise<ImportedBackground | null> {
    const refusal = importRefusal(file);
    if (refusal) {
      this.error = refusal;
      return null;
    }
    this.importing = true;
    this.error = null;
    try {
      const bytes = await file.arrayBuffer();
      const imported = await invokeWithBytes('import_background_bytes', bytes, { 'x-file-name': fileNameHeader(file.name) });
      const entry: BackgroundFile = { path: imported.path, media_type: imported.media_type, filename: storedName(imported.path) };
      this.library = [entry, ...(this.library ?? []).filter((known) => known.path !== entry.path)];
      this.accents = { ...this.accents, [entry.path]: imported.accent_color ?? null };
      this.asked.add(entry.path);
      return imported;
    } catch (failure) {
      this.noteFailure(failure);
      return null;
    } finally {
      this.importing = false;
    }
  }

  // Gives a file a new name; the core keeps its time prefix and extension. The entry, or null
  // with `error` set.
  async rename(path: string, name: string): Promise<BackgroundFile | null> {
    try {
      const renamed = await invoke('rename_background', { path, name });
      this.library = (this.library ?? []).map((file) => (file.path === path ? renamed : file));
      if (renamed.path !== path) {
        const { [path]: accent, ...accents } = this.accents;
        if (accent !== undefined) this.accents = { ...accents, [renamed.path]: accent };
        const { [path]: thumbnail, ...thumbnails } = this.thumbnails;
        if (thumbnail !== undefined) this.thumbnails = { ...thumbnails, [renamed.path]: thumbnail };
      }
      this.error = null;
      return renamed;
    } catch (failure) {
      this.noteFailure(failure);
      return null;
    }
  }

  // Asks the core once per file for its tile picture; the answer lands in `thumbnails`.
  async findThumbnail(file: BackgroundFile): Promise<string | null> {
    if (this.thumbnailsAsked.has(file.path)) return this.thumbnails[file.path] ?? null;
    this.thumbnailsAsked.add(file.path);
    let found: string | null = null;
    try {
      found =
        file.media_type === 'image'
          ? (await invoke('resolve_playback_image_src', { path: file.path, kind: 'thumb' })).src
          : await invoke('ensure_background_video_poster', { path: file.path });
    } catch {
      // The tile shows the file itself.
    }
    this.thumbnails = { ...this.thumbnails, [file.path]: found };
    return found;
  }

  async remove(path: string): Promise<boolean> {
    try {
      await invoke('delete_background', { path });
      this.library = (this.library ?? []).filter((file) => file.path !== path);
      this.error = null;
      return true;
    } catch (failure) {
      this.noteFailure(failure);
      return false;
    }
  }

  async removeAll(): Promise<boolean> {
    try {
      await invoke('clear_custom_background');
      this.library = [];
      this.error = null;
      return true;
    } catch (failure) {
      this.noteFailure(failure);
      return false;
    }
  }

  // Asks the core once per path for the file's accent; the answer lands in `accents`.
  async findAccent(path: string): Promise<string | null> {
    if (this.asked.has(path)) return this.accents[path] ?? null;
    this.asked.add(path);
    let accent: string | null = null;
    try {
      accent = await invoke('extract_background_accent', { path });
    } catch {
      // No accent is no error: the page keeps its own colours.
    }
    this.accents = { ...this.accents, [path]: accent };
    return accent;
  }

  // The slideshow's next item among `items`.
  advance(items: readonly BackgroundFile[]): void {
    this.slide = nextSlide(items, this.slide?.path);
  }

  private noteFailure(failure: unknown): void {
    this.error = errorText(failure);
  }
}

export const background = new BackgroundStore();

// How far a default video's download has come, 0 to 1; null while its size is unknown.
export function downloadFraction(state: Pick<DefaultVideoDownloadState, 'status' | 'bytes_downloaded' | 'bytes_total'> | undefined): number | null {
  if (!state) return null;
  if (state.status === 'complete') return 1;
  if (!state.bytes_total) return null;
  return Math.min(1, state.bytes_downloaded / state.bytes_total);
}

function megabytes(bytes: number): string {
  return `${(bytes / 1_000_000).toFixed(1)} MB`;
}

// The words beside a default video.
export function downloadText(state: DefaultVideoDownloadState | undefined): string {
  if (!state) return 'Waiting to download';
  switch (state.status) {
    case 'complete':
      return 'Ready';
    case 'downloading':
      return state.bytes_total ? `${megabytes(state.bytes_downloaded)} of ${megabytes(state.bytes_total)}` : `${megabytes(state.bytes_downloaded)}`;
    case 'failed':
      return 'Download failed; tried again at the next start';
    default:
      return 'Waiting to download';
  }
}

// How the core begins its answer when the list could not be fetched and none is on disk.
const LIST_NOT_FETCHED = 'The default video list could not be fetched';

// The default background videos: the list the service publishes, each one's download, kept live
// by the downloader's progress events; a new manifest reads both again.
export class DefaultVideosStore {
  videos = $state<DefaultVideoEntry[] | null>(null);
  states = $state<Record<string, DefaultVideoDownloadState>>({});
  available = $state(true);
  error = $state<string | null>(null);
  // A retry of the list's fetch is under way: its run's event reads the list again.
  fetching = $state(false);
  private listening = false;
  // Names that had an event while a listing was out: its older state must not replace theirs.
  private movedSinceAsked = new Set<string>();

  async connect(): Promise<void> {
    if (!this.listening) {
      this.listening = true;
      await listen('default-videos:progress', (progress) => this.onProgress(progress));
      await listen('default-videos:manifest-updated', () => void this.refresh());
      await listen('default-videos:manifest-failed', () => void this.refresh());
    }
    await this.refresh();
  }

  async refresh(): Promise<void> {
    this.movedSinceAsked.clear();
    try {
      const [videos, states] = await Promise.all([invoke('list_default_videos'), invoke('list_default_video_download_states')]);
      const next: Record<string, DefaultVideoDownloadState> = {};
      for (const state of states) next[state.filename] = state;
      for (const name of this.movedSinceAsked) if (this.states[name]) next[name] = this.states[name];
      this.videos = videos;
      this.states = next;
      this.error = null;
    } catch (failure) {
      if (isNotAvailable(failure)) this.available = false;
      else this.error = errorText(failure);
    } finally {
      this.fetching = false;
    }
  }

  // The list's fetch from the video service failed (not the reading of what is on disk).
  get listNotFetched(): boolean {
    return this.error?.startsWith(LIST_NOT_FETCHED) ?? false;
  }

  // Fetches the list from the video service again (an empty name asks exactly that); a failed
  // read is only read again.
  async retry(): Promise<void> {
    if (!this.listNotFetched) return this.refresh();
    this.error = null;
    this.fetching = true;
    try {
      await invoke('prioritize_default_video_download', { filename: '' });
    } catch (failure) {
      this.fetching = false;
      this.error = errorText(failure);
    }
  }

  onProgress(progress: DefaultVideoProgress): void {
    this.movedSinceAsked.add(progress.filename);
    const known = this.states[progress.filename];
    this.states = { ...this.states, [progress.filename]: { ...progress, is_remote: known?.is_remote ?? true } };
  }

  // The chosen video goes first in the downloads; the settings draft holds the choice.
  async prioritize(filename: string): Promise<void> {
    try {
      await invoke('prioritize_default_video_download', { filename });
    } catch (failure) {
      this.error = errorText(failure);
    }
  }
}

export const defaultVideos = new DefaultVideosStore();
