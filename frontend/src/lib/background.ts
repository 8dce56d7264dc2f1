// What the window shows behind the screens, worked out from the settings record and the
// background library: the scene, the slideshow's items, the accent colour and the glass look.
// Pure functions, so the store and the component stay thin.

import type { Settings } from '../bridge/records';
import type { BackgroundFile, SlideshowGroups, SlideshowGroupSet } from '../bridge/background_records';

export type Scene =
  | { kind: 'image'; path: string }
  | { kind: 'video'; path: string }
  | { kind: 'color'; color: string }
  | { kind: 'default'; name: string; text: string }
  | { kind: 'animated'; text: string };

// The default video shown when the settings name none: the one that ships beside the program.
export const placeholderVideo = 'Default.mp4';

export const defaultAccent = '#4fb06d';
export const defaultSolid = '#1d1f23';
export const slideshowIntervalMs = 45_000;

const imageExtensions = ['png', 'jpg', 'jpeg', 'gif', 'bmp', 'webp'];
const videoExtensions = ['mp4', 'mov', 'mkv', 'webm'];
export const backgroundAccept = [...imageExtensions, ...videoExtensions].map((extension) => '.' + extension).join(',');
// The largest body the import takes.
export const maxImportBytes = 2 * 1024 ** 3;

// "image" or "video" by the name's extension (any case), as the core decides it.
export function backgroundKind(name: string): 'image' | 'video' | null {
  const dot = name.lastIndexOf('.');
  if (dot < 0) return null;
  const extension = name.slice(dot + 1).toLowerCase();
  if (imageExtensions.includes(extension)) return 'image';
  if (videoExtensions.includes(extension)) return 'video';
  return null;
}

// Why a picked file cannot be imported, or null when it can.
export function importRefusal(file: { name: string; size: number }): string | null {
  if (!backgroundKind(file.name)) return 'Choose a picture (PNG, JPEG, GIF, BMP, WebP) or a video (MP4, MOV, MKV, WebM).';
  if (file.size === 0) return 'This file is empty.';
  if (file.size > maxImportBytes) return 'This file is larger than 2 GB.';
  return null;
}

// What a video element loads for a source the core answered: an address (the loopback proxy's,
// or the video service's own when the proxy could not start) as it is, a local file through the
// asset protocol.
export function playableAddress(src: string, fileSource: (path: string) => string): string {
  return /^https?:\/\//i.test(src) ? src : fileSource(src);
}

// The file name the core should store: visible ASCII only, as its header must be.
export function fileNameHeader(name: string): string {
  return encodeURIComponent(name);
}

function customFile(settings: Settings): Scene | null {
  const path = settings.background_custom_path?.trim();
  if (!path) return null;
  const video = settings.background_custom_type === 'video' || backgroundKind(path) === 'video';
  return video ? { kind: 'video', path } : { kind: 'image', path };
}

function animated(settings: Settings): Scene {
  return { kind: 'animated', text: settings.background_reactive_text ?? '' };
}

// The scene of the settings alone.
export function sceneOf(settings: Settings): Scene {
  switch (settings.background_mode) {
    case 'custom':
      return customFile(settings) ?? animated(settings);
    case 'color':
      return { kind: 'color', color: validHex(settings.background_color) ?? defaultSolid };
    case 'default':
      return {
        kind: 'default',
        name: settings.background_default_video?.trim() || placeholderVideo,
        text: settings.background_reactive_text ?? '',
      };
    default:
      return animated(settings);
  }
}

// The custom set's active group, or null for "all" (and for a group that no longer exists).
export function activeGroup(set: SlideshowGroupSet | undefined) {
  if (!set || set.active === 'all') return null;
  return set.groups.find((group) => group.id === set.active) ?? null;
}

// The pictures and videos the slideshow cycles through, in order. Empty when there is no
// slideshow: another mode, the switch off, or fewer than two items.
export function slideshowItems(settings: Settings, library: readonly BackgroundFile[] | null): BackgroundFile[] {
  if (settings.background_mode !== 'custom' || !settings.background_slideshow_enabled) return [];
  const group = activeGroup(settings.background_slideshow_groups?.custom);
  let items: BackgroundFile[];
  if (group) {
    const known = new Map((library ?? []).map((file) => [file.path, file]));
    items = group.items.flatMap((path) => {
      const found = known.get(path);
      if (found) return [found];
      // Without the library the group's own entries are all there is.
      const kind = backgroundKind(path);
      return library === null && kind ? [{ path, media_type: kind, filename: path.split(/[\\/]/).pop() ?? path }] : [];
    });
  } else {
    items = [...(library ?? [])];
  }
  return items.length >= 2 ? items : [];
}

// The item after `current` in the cycle; the first when `current` is not among them.
export function nextSlide(items: readonly BackgroundFile[], current: string | undefined): BackgroundFile | null {
  if (items.length === 0) return null;
  const at = items.findIndex((item) => item.path === current);
  return items[(at + 1) % items.length];
}

export function sceneOfFile(file: BackgroundFile): Scene {
  return file.media_type === 'video' ? { kind: 'video', path: file.path } : { kind: 'image', path: file.path };
}

// The settings with `file` as the custom background; `accent` when known.
export function withCustomBackground(settings: Settings, file: BackgroundFile, accent: string | null): Settings {
  const next: Settings = {
    ...settings,
    background_mode: 'custom',
    background_custom_path: file.path,
    background_custom_type: file.media_type,
  };
  if (accent) next.background_custom_accent = accent;
  else delete next.background_custom_accent;
  return next;
}

// The settings with the items of every custom slideshow group passed through `edit`.
function withGroupItemsEdited(settings: Settings, edit: (items: string[]) => string[]): Settings {
  const groups = settings.background_slideshow_groups;
  if (!groups) return settings;
  const custom = { ...groups.custom, groups: groups.custom.groups.map((group) => ({ ...group, items: edit(group.items) })) };
  return { ...settings, background_slideshow_groups: { ...groups, custom } };
}

// The settings once `path` is gone from the library: no custom file when it was the one shown,
// and no slideshow entry naming it.
export function withoutBackground(settings: Settings, path: string): Settings {
  const next: Settings = { ...settings };
  if (settings.background_custom_path === path) {
    delete next.background_custom_path;
    delete next.background_custom_type;
    delete next.background_custom_accent;
    if (next.background_mode === 'custom') next.background_mode = 'reactive';
  }
  return withGroupItemsEdited(next, (items) => items.filter((item) => item !== path));
}

// The settings once the file at `from` has the new path `to`: the background in use and the
// slideshow groups follow it.
export function withRenamedBackground(settings: Settings, from: string, to: string): Settings {
  const next: Settings = { ...settings };
  if (settings.background_custom_path === from) next.background_custom_path = to;
  return withGroupItemsEdited(next, (items) => items.map((item) => (item === from ? to : item)));
}

// ---- colours ----

export function validHex(text: string | undefined | null): string | null {
  if (!text) return null;
  const trimmed = text.trim().toLowerCase();
  return /^#[0-9a-f]{6}$/.test(trimmed) ? trimmed : null;
}

function channels(hex: string): [number, number, number] {
  return [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16)) as [number, number, number];
}

function toHex(rgb: readonly number[]): string {
  return '#' + rgb.map((value) => Math.round(Math.min(255, Math.max(0, value))).toString(16).padStart(2, '0')).join('');
}

function mix(hex: string, toward: number, share: number): string {
  return toHex(channels(hex).map((value) => value + (toward - value) * share));
}

// The shift brightens (toward white) or darkens (toward black) by its percentage, within ±100.
export function shiftAccent(hex: string, shift: number): string {
  const share = Math.min(100, Math.max(-100, Math.round(shift || 0))) / 100;
  return share >= 0 ? mix(hex, 255, share) : mix(hex, 0, -share);
}

// Relative luminance as the contrast rules define it.
function luminance(hex: string): number {
  const [r, g, b] = channels(hex).map((value) => {
    const c = value / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// The accent the settings and the current scene ask for, before the shift. `extracted` is the
// colour the core found in the shown file, when the settings keep none.
export function baseAccent(settings: Settings, scene: Scene, extracted: string | null): string {
  const override = validHex(settings.background_accent_override);
  if (override) return override;
  if (scene.kind === 'image' || scene.kind === 'video') {
    const stored = scene.path === settings.background_custom_path ? validHex(settings.background_custom_accent) : null;
    return stored ?? validHex(extracted) ?? defaultAccent;
  }
  if (scene.kind === 'color') return scene.color;
  return defaultAccent;
}

export interface Palette {
  accent: string;
  strong: string;
  text: string;
}

// The accent with a stronger variant for hovers and a text colour readable on it.
export function palette(accent: string): Palette {
  const light = luminance(accent) > 0.45;
  return {
    accent,
    strong: light ? mix(accent, 0, 0.12) : mix(accent, 255, 0.16),
    text: luminance(accent) > 0.18 ? '#0c0e10' : '#f4f6f8',
  };
}

export type GlassStyle = 'frosted' | 'liquid' | 'solid';

export function glassStyle(text: string): GlassStyle {
  return text === 'liquid' || text === 'solid' ? text : 'frosted';
}

// The panels' colour for the solid glass: the solid colour, or a dark shade of the accent.
export function solidPanel(settings: Settings, accent: string): string {
  if (settings.solid_follow_accent) return mix(accent, 0, 0.78);
  return validHex(settings.solid_color) ?? defaultSolid;
}

// The CSS variables the page's colours read.
export function pageVariables(settings: Settings, accent: string): Record<string, string> {
  const colours = palette(accent);
  const variables: Record<string, string> = {
    '--accent': colours.accent,
    '--accent-strong': colours.strong,
    '--accent-text': colours.text,
  };
  if (glassStyle(settings.glass_style) === 'solid') variables['--solid'] = solidPanel(settings, accent);
  return variables;
}

// ---- slideshow groups of the custom backgrounds ----

// The core keeps at most this many groups per set.
export const maxSlideshowGroups = 10;

function slideshowGroupsOf(settings: Settings): SlideshowGroups {
  const empty = (): SlideshowGroupSet => ({ active: 'all', groups: [] });
  const groups = settings.background_slideshow_groups;
  return {
    default: groups?.default ?? empty(),
    reactive: groups?.reactive ?? empty(),
    custom: { active: groups?.custom.active ?? 'all', groups: [...(groups?.custom.groups ?? [])] },
  };
}

// A new, empty group of the custom set, made the active one; the settings unchanged when the set
// is full. `now` makes the id, so two groups made in one session never share one.
export function withNewGroup(settings: Settings, now: number): Settings {
  const groups = slideshowGroupsOf(settings);
  if (groups.custom.groups.length >= maxSlideshowGroups) return settings;
  let id = `group-${now}`;
  for (let n = 2; groups.custom.groups.some((group) => group.id === id); n++) id = `group-${now}-${n}`;
  groups.custom.groups.push({ id, name: `Group ${groups.custom.groups.length + 1}`, items: [] });
  groups.custom.active = id;
  return { ...settings, background_slideshow_groups: groups };
}

export function withoutGroup(settings: Settings, id: string): Settings {
  const groups = slideshowGroupsOf(settings);
  groups.custom.groups = groups.custom.groups.filter((group) => group.id !== id);
  if (groups.custom.active === id) groups.custom.active = 'all';
  return { ...settings, background_slideshow_groups: groups };
}

// `path` in or out of the group `id`, keeping the order of the other entries.
export function withGroupItem(settings: Settings, id: string, path: string, included: boolean): Settings {
  const groups = slideshowGroupsOf(settings);
  groups.custom.groups = groups.custom.groups.map((group) => {
    if (group.id !== id) return group;
    const items = group.items.filter((item) => item !== path);
    return { ...group, items: included ? [...items, path] : items };
  });
  return { ...settings, background_slideshow_groups: groups };
}

export function withActiveGroup(settings: Settings, id: string): Settings {
  const groups = slideshowGroupsOf(settings);
  groups.custom.active = groups.custom.groups.some((group) => group.id === id) ? id : 'all';
  return { ...settings, background_slideshow_groups: groups };
}

export function withGroupName(settings: Settings, id: string, name: string): Settings {
  const groups = slideshowGroupsOf(settings);
  groups.custom.groups = groups.custom.groups.map((group) => (group.id === id ? { ...group, name: name.slice(0, 24) } : group));
  return { ...settings, background_slideshow_groups: groups };
}

// The animated scene: three soft discs drifting to and fro along their paths, easing at both
// ends. Each disc is a small picture painted once per colour and stretched over the disc by a
// transform, so a step only draws three pictures again, with no gradient, blur or encoding. The
// window's new frame is most of a step's cost (tens of milliseconds on a software GL renderer,
// whatever changed), so the scene steps every ten seconds, each step a small share of a disc's
// soft rim.
export const driftStepMs = 10_000;
// The side of a disc's picture in pixels: soft shapes lose nothing when stretched from it.
export const discPictureSize = 64;

export interface Disc {
  x: number;
  y: number;
  radius: number;
  color: string;
  strength: number; // the colour's share at the centre, 0 to 1
}

interface DiscPath {
  centre: (width: number, height: number, vmax: number) => [number, number];
  radius: number; // in vmax
  period: number; // seconds from one end to the other
  reversed: boolean;
  strength: number;
  ownColor?: string;
}

const discPaths: DiscPath[] = [
  { centre: (_w, _h, v) => [12.5 * v, 7.5 * v], radius: 27.5, period: 72, reversed: false, strength: 0.32 },
  { centre: (w, h, v) => [w - 7.5 * v, h - 2.5 * v], radius: 27.5, period: 86, reversed: true, strength: 0.22, ownColor: '#4a6fd8' },
  { centre: (w, h, v) => [0.35 * w + 15 * v, 0.4 * h + 15 * v], radius: 15, period: 85, reversed: false, strength: 0.14 },
];

// How far along its path a disc is after `seconds` of drift, 0 to 1, eased.
export function driftAlong(period: number, reversed: boolean, seconds: number): number {
  const phase = (seconds % (2 * period)) / period;
  const along = phase <= 1 ? phase : 2 - phase;
  return (1 - Math.cos(Math.PI * (reversed ? 1 - along : along))) / 2;
}

export function sceneDiscs(width: number, height: number, accent: string, seconds: number): Disc[] {
  const vmax = Math.max(width, height) / 100;
  return discPaths.map((path) => {
    const eased = driftAlong(path.period, path.reversed, seconds);
    const [x, y] = path.centre(width, height, vmax);
    return {
      x: x + 8 * eased * vmax,
      y: y + 6 * eased * vmax,
      radius: path.radius * vmax * (1 + 0.15 * eased),
      color: path.ownColor ?? accent,
      strength: path.strength,
    };
  });
}

// The CSS transform that lays a disc's picture (`discPictureSize` square, origin at its top left)
// over the disc.
export function discTransform(disc: Disc): string {
  const scale = Math.round(((2 * disc.radius) / discPictureSize) * 1000) / 1000;
  return `translate(${Math.round(disc.x - disc.radius)}px, ${Math.round(disc.y - disc.radius)}px) scale(${scale})`;
}

function withAlpha(hex: string, alpha: number): string {
  const [red, green, blue] = channels(validHex(hex) ?? defaultAccent);
  return `rgba(${red}, ${green}, ${blue}, ${alpha.toFixed(3)})`;
}

// One disc in its colour, filling the context's canvas: a flat core that fades out at the rim.
export function paintDisc(context: CanvasRenderingContext2D, color: string, strength: number): void {
  const { width, height } = context.canvas;
  const radius = Math.min(width, height) / 2;
  context.clearRect(0, 0, width, height);
  const gradient = context.createRadialGradient(width / 2, height / 2, 0, width / 2, height / 2, radius);
  gradient.addColorStop(0, withAlpha(color, strength));
  gradient.addColorStop(0.55, withAlpha(color, strength));
  gradient.addColorStop(0.78, withAlpha(color, strength * 0.45));
  gradient.addColorStop(1, withAlpha(color, 0));
  context.fillStyle = gradient;
  context.fillRect(0, 0, width, height);
}
