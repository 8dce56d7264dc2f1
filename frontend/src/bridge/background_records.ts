// The backgrounds' records as the core answers them: slideshow groups, background files, what a
// video plays from, and the default videos with their downloads.

export interface SlideshowGroup {
  id: string;
  name: string;
  items: string[];
}

export interface SlideshowGroupSet {
  active: string;
  groups: SlideshowGroup[];
}

export interface SlideshowGroups {
  default: SlideshowGroupSet;
  reactive: SlideshowGroupSet;
  custom: SlideshowGroupSet;
}

// One picture or video of the backgrounds folder.
export interface BackgroundFile {
  path: string;
  media_type: 'image' | 'video';
  filename: string;
}

// An import's answer: `filename` is the name it was imported under, `accent_color` the colour
// found in it, when there is one.
export interface ImportedBackground extends BackgroundFile {
  accent_color?: string;
}

// What a local video plays from: the file itself or its proxy (`src` empty while one is made).
export interface PlaybackVideoSource {
  src: string;
  is_proxy: boolean;
  proxy_pending: boolean;
  poster: string | null;
  is_hls: boolean;
}

// What a default video plays from: its local file, or the loopback proxy's address.
export interface DefaultVideoSource {
  src: string;
  is_local: boolean;
  is_complete: boolean;
  proxy_pending: boolean;
  poster?: string;
  is_hls: boolean;
}

export interface DefaultVideoPreview {
  filename: string;
  label: string;
  poster: string | null;
  is_complete: boolean;
  downloading: boolean;
  bytes_downloaded: number;
  bytes_total: number | null;
  deleted: boolean;
}

export interface ProxyReady {
  source: string;
  proxy: string;
}

export interface PosterReady {
  source: string;
  poster: string;
  filename: string | null;
}

// The default background videos: the list, each one's download state and the progress event.
export type DefaultVideoStatus = 'pending' | 'downloading' | 'complete' | 'failed';

export interface DefaultVideoEntry {
  filename: string;
  label: string;
  // A local file the service no longer lists.
  deleted: boolean;
}

export interface DefaultVideoDownloadState {
  filename: string;
  status: DefaultVideoStatus;
  bytes_downloaded: number;
  bytes_total: number | null;
  is_remote: boolean;
}

export interface DefaultVideoProgress {
  filename: string;
  status: DefaultVideoStatus;
  bytes_downloaded: number;
  bytes_total: number | null;
}
