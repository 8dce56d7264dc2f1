// What the pack screens share: the file name a pasted download link carries, the paths a file
// chooser gives, sizes as the player reads them, a cover as an image source, and a dropped zip's
// bytes with its name as the import commands take them.

import { errorText, invoke, invokeWithBytes } from '../bridge/client';
import type { CommandName } from '../bridge/commands';

// The file name at the end of a download address, decoded ("Faithful%2032x.zip" is
// "Faithful 32x.zip"); empty when the address has none or does not parse.
export function fileNameFromLink(link: string): string {
  let url: URL;
  try {
    url = new URL(link.trim());
  } catch {
    return '';
  }
  const last = url.pathname.split('/').filter((part) => part !== '').pop() ?? '';
  try {
    return decodeURIComponent(last);
  } catch {
    return last;
  }
}

// The paths the player typed or picked, blanks dropped.
export function typedPaths(paths: string[]): string[] {
  return paths.map((path) => path.trim()).filter((path) => path !== '');
}

export function isZipName(name: string): boolean {
  return name.toLowerCase().endsWith('.zip');
}

// Whole units from 10 on, unless `oneDecimal` asks for a tenth at every size.
export function formatBytes(bytes: number, { oneDecimal = false } = {}): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KiB', 'MiB', 'GiB', 'TiB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value < 10 || oneDecimal ? value.toFixed(1) : Math.round(value)} ${units[unit]}`;
}

export function coverSource(base64: string | null): string | null {
  return base64 ? `data:image/png;base64,${base64}` : null;
}

// The chooser answers one path, a list when several may be picked, or nothing when cancelled.
export async function choosePaths(title: string, directory: boolean): Promise<string[]> {
  const picked = (await inDialog(() => invoke('plugin:dialog|open', { title, directory, multiple: !directory }))) as unknown;
  if (typeof picked === 'string') return [picked];
  if (Array.isArray(picked)) return picked.filter((path): path is string => typeof path === 'string');
  return [];
}

// A chooser the window cannot show (the headless shell has none) leaves the typed path.
export function dialogMissing(text: string): string {
  return text.includes('dialogs need the desktop shell') ? 'This window has no file chooser: type the full path instead.' : text;
}

async function inDialog<T>(show: () => Promise<T>): Promise<T> {
  try {
    return await show();
  } catch (failure) {
    throw new Error(dialogMissing(errorText(failure)));
  }
}

export async function chooseSavePath(title: string): Promise<string | null> {
  const picked = await inDialog(() => invoke('plugin:dialog|save', { title }));
  return typeof picked === 'string' && picked !== '' ? picked : null;
}

export interface DroppedFile {
  name: string;
  arrayBuffer(): Promise<ArrayBuffer>;
}

// A dropped file's bytes as the body, its name (and any other header) percent-encoded, since a
// header value must stay visible ASCII.
export async function sendDroppedFile<K extends CommandName>(
  command: K,
  file: DroppedFile,
  headers: Record<string, string> = {},
) {
  const encoded: Record<string, string> = { 'x-file-name': encodeURIComponent(file.name) };
  for (const [key, value] of Object.entries(headers)) encoded[key] = encodeURIComponent(value);
  return invokeWithBytes(command, await file.arrayBuffer(), encoded);
}

// Whether a drag carries files from outside the page (not a dragged link or text).
export function carriesFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes('Files');
}
