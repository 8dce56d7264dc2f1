// Checks the page makes at a field before it asks the core. Each answers what is wrong in words the
// player reads beside the field, or null when the value may go; the core's own checks still decide.

const controlCharacters = /[\u0000-\u001f\u007f]/;

// A mod file lands in the mods folder under its name: a bare jar name from an https address.
export function modFileProblem(fileName: string, url: string): string | null {
  const name = fileName.trim();
  if (name === '') return 'Give the file a name.';
  if (/[\\/]/.test(name) || name === '.' || name === '..') return 'The file name may not contain a folder.';
  if (!name.toLowerCase().endsWith('.jar')) return 'A mod file is a .jar file.';
  return httpsProblem(url);
}

export function httpsProblem(url: string): string | null {
  const text = url.trim();
  if (text === '') return 'Give the address of the file.';
  let parsed: URL;
  try {
    parsed = new URL(text);
  } catch {
    return 'This is not a web address.';
  }
  if (parsed.protocol !== 'https:') return 'Only https:// addresses are downloaded.';
  return null;
}

// A modpack's name becomes its folder's name.
export function modpackNameProblem(name: string): string | null {
  const text = name.trim();
  if (text === '') return 'Give the modpack a name.';
  if (/[\\/:*?"<>|]/.test(text) || controlCharacters.test(text)) return 'A modpack name may not contain / \\ : * ? " < > or |.';
  if (/^\.+$/.test(text)) return 'A modpack name needs more than dots.';
  return null;
}

// A version id as the mod sites write them ("mc1.20.1-0.5.8", "AbC123xy"); empty takes the pin away.
export function versionPinProblem(version: string): string | null {
  const text = version.trim();
  if (text === '') return null;
  if (!/^[A-Za-z0-9][A-Za-z0-9._+-]*$/.test(text)) return 'A version id holds letters, digits and . _ + - only.';
  return null;
}

// Paths the core takes are absolute; "~" is the shell's, not a path.
export function absolutePathProblem(path: string, what: string): string | null {
  const text = path.trim();
  if (text === '') return `Give the ${what}.`;
  if (!text.startsWith('/')) return `Give the full ${what}, starting with /.`;
  return null;
}

function withoutTrailingSlashes(path: string): string {
  const trimmed = path.trim().replace(/\/+$/, '');
  return trimmed === '' ? '/' : trimmed.replace(/\/{2,}/g, '/');
}

export function gameDirProblem(path: string, known: readonly string[]): string | null {
  const absolute = absolutePathProblem(path, 'folder path');
  if (absolute) return absolute;
  const wanted = withoutTrailingSlashes(path);
  if (wanted === '/') return 'The root folder cannot be a game directory: choose a folder of its own.';
  if (known.some((other) => withoutTrailingSlashes(other) === wanted)) return 'This folder is already in the list.';
  return null;
}

// What the core's refusal of a game directory means for the player.
export function gameDirRefusal(text: string): string {
  if (/os error 20\b/.test(text)) return 'This path is a file, not a folder.';
  if (/os error 13\b/.test(text)) return 'RUVO may not write in this folder.';
  return text;
}

// The JVM arguments are split like a shell line: every quote must be closed.
export function jvmArgsProblem(text: string): string | null {
  let open: '"' | "'" | null = null;
  for (let at = 0; at < text.length; at++) {
    const char = text[at];
    if (open) {
      if (char === open) open = null;
      else if (char === '\\' && open === '"') at++;
    } else if (char === '"' || char === "'") open = char;
    else if (char === '\\') at++;
  }
  if (open) return `A ${open === '"' ? 'double' : 'single'} quote is not closed.`;
  return null;
}

export function javaPathProblem(path: string): string | null {
  if (path.trim() === '') return null;
  return absolutePathProblem(path, 'path of the java executable');
}

// Player names are 3 to 16 letters, digits and underscores.
export function playerNameProblem(name: string): string | null {
  const text = name.trim();
  if (text === '') return 'Give a player name.';
  if (!/^[A-Za-z0-9_]{3,16}$/.test(text)) return 'Player names are 3 to 16 letters, digits or underscores.';
  return null;
}

export function labelProblem(label: string): string | null {
  return label.trim() === '' ? 'Give it a name.' : null;
}

// The first typed path the core would refuse, in words.
export function typedPathsProblem(paths: readonly string[]): string | null {
  const relative = paths.find((path) => absolutePathProblem(path, 'path') !== null);
  return relative === undefined ? null : `${relative} is not a full path: give it starting with /.`;
}
