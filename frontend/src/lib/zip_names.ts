// What a dropped archive holds, read from its central directory, so the page can say "this is a
// resource pack, not a shader pack" before the core copies it in.

const endOfDirectory = 0x06054b50;
const directoryEntry = 0x02014b50;

// The member names of a zip, or null when the bytes are no zip the page can read.
export function zipEntryNames(bytes: Uint8Array): string[] | null {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const end = findEndOfDirectory(view);
  if (end < 0) return null;
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const names: string[] = [];
  const decoder = new TextDecoder();
  for (let index = 0; index < count; index++) {
    if (at + 46 > bytes.length || view.getUint32(at, true) !== directoryEntry) return null;
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    if (at + 46 + nameLength > bytes.length) return null;
    names.push(decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength)));
    at += 46 + nameLength + extraLength + commentLength;
  }
  return names;
}

function findEndOfDirectory(view: DataView): number {
  const last = view.byteLength - 22;
  const first = Math.max(0, last - 0xffff);
  for (let at = last; at >= first; at--) {
    if (view.getUint32(at, true) === endOfDirectory) return at;
  }
  return -1;
}

export type ArchiveKind = 'resource-pack' | 'shader-pack' | 'mod' | 'other';

// Packs are often zipped with their folder around them, so one level down counts too.
export function archiveKind(names: readonly string[]): ArchiveKind {
  const depthOf = (name: string) => name.split('/').filter((part) => part !== '').length;
  const at = (pattern: RegExp) => names.some((name) => pattern.test(name));
  if (at(/^([^/]+\/)?shaders\//)) return 'shader-pack';
  if (names.some((name) => /(^|\/)pack\.mcmeta$/.test(name) && depthOf(name) <= 2)) return 'resource-pack';
  if (at(/^(fabric\.mod\.json|quilt\.mod\.json|META-INF\/mods\.toml|META-INF\/neoforge\.mods\.toml|META-INF\/MANIFEST\.MF)$/)) return 'mod';
  return 'other';
}

const kindWords: Record<ArchiveKind, string> = {
  'resource-pack': 'a resource pack',
  'shader-pack': 'a shader pack',
  mod: 'a mod',
  other: 'no pack the game reads',
};

// What is wrong with a dropped file for a folder that takes `wanted`, or null when it fits.
export function archiveProblem(fileName: string, bytes: Uint8Array, wanted: ArchiveKind): string | null {
  const names = zipEntryNames(bytes);
  if (names === null) return `${fileName} is not a zip file: it may be damaged or only named .zip.`;
  const kind = archiveKind(names);
  if (kind === wanted) return null;
  return `${fileName} is ${kindWords[kind]}, not ${kindWords[wanted]}.`;
}

export async function droppedArchiveProblem(file: { name: string; arrayBuffer(): Promise<ArrayBuffer> }, wanted: ArchiveKind): Promise<string | null> {
  return archiveProblem(file.name, new Uint8Array(await file.arrayBuffer()), wanted);
}
