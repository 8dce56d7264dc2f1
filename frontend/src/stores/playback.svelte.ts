// What the window's video plays: the core decides per video between the file itself, a proxy
// copy (made in the background, announced by an event) and, for a default video not downloaded
// yet, the loopback proxy's address. While a proxy is made the poster stands in.

import { fileSource, invoke, listen } from '../bridge/client';
import type { DefaultVideoPreview } from '../bridge/background_records';
import { playableAddress } from '../lib/background';

export type VideoRequest = { kind: 'video'; path: string } | { kind: 'default'; name: string };

export interface ShownVideo {
  src: string | null; // an address the page can load; null while a proxy is made
  poster: string | null; // likewise, of the poster
  failed: boolean;
}

function keyOf(request: VideoRequest): string {
  return request.kind === 'video' ? `file:${request.path}` : `default:${request.name}`;
}

export class PlaybackStore {
  shown = $state<Record<string, ShownVideo>>({});
  // The default videos to choose from, with the posters found so far.
  previews = $state<DefaultVideoPreview[] | null>(null);
  private pending = new Map<string, VideoRequest>();
  private listening: Promise<unknown> | null = null;
  private postersListening: Promise<unknown> | null = null;

  // Lists the default videos, then asks for the posters they lack: made at once, or later
  // through "video-playback:poster-ready".
  async loadPreviews(): Promise<void> {
    this.postersListening ??= listen('video-playback:poster-ready', (ready) => {
      if (ready.filename) this.setPoster(ready.filename, ready.poster);
    }).catch(() => null);
    try {
      this.previews = await invoke('list_default_video_previews');
    } catch {
      this.previews = null;
      return;
    }
    for (const preview of this.previews) {
      if (preview.poster || !preview.is_complete) continue;
      try {
        const poster = await invoke('ensure_default_video_poster', { filename: preview.filename });
        if (poster) this.setPoster(preview.filename, poster);
      } catch {
        // The tile shows its title alone.
      }
    }
  }

  private setPoster(filename: string, poster: string): void {
    this.previews = (this.previews ?? []).map((preview) => (preview.filename === filename ? { ...preview, poster } : preview));
  }

  video(request: VideoRequest): ShownVideo | undefined {
    return this.shown[keyOf(request)];
  }

  async resolve(request: VideoRequest): Promise<ShownVideo> {
    this.listen();
    const key = keyOf(request);
    let shown: ShownVideo;
    try {
      const answer =
        request.kind === 'video'
          ? await invoke('resolve_playback_video_src', { path: request.path })
          : await invoke('resolve_default_video_src', { filename: request.name });
      const poster = answer.poster ? fileSource(answer.poster) : null;
      shown = { src: answer.src ? playableAddress(answer.src, fileSource) : null, poster, failed: false };
      if (answer.proxy_pending && !answer.src) this.pending.set(key, request);
      else this.pending.delete(key);
      if (!shown.src && !poster && request.kind === 'video') shown.poster = await this.posterOf(request.path);
    } catch {
      // A custom file the core will not resolve (one outside the folder, say) may still play as
      // it is; its load error then ends in the animated scene.
      shown =
        request.kind === 'video'
          ? { src: fileSource(request.path), poster: null, failed: false }
          : { src: null, poster: null, failed: true };
      this.pending.delete(key);
    }
    this.shown = { ...this.shown, [key]: shown };
    return shown;
  }

  private async posterOf(path: string): Promise<string | null> {
    try {
      const poster = await invoke('ensure_background_video_poster', { path });
      return poster ? fileSource(poster) : null;
    } catch {
      return null;
    }
  }

  // A finished proxy: every video still waiting asks again (the answer names the proxy now).
  private listen(): void {
    this.listening ??= listen('video-playback:proxy-ready', () => {
      for (const request of [...this.pending.values()]) void this.resolve(request);
    }).catch(() => null);
  }
}

export const playback = new PlaybackStore();
