// The Server screen's sections, as server panels have them: the one shown is kept in the page's
// storage, so it is the same after a visit to another screen and after a reload. And what runs
// on the server now, named the same on every section.

export type ServerSection = 'console' | 'players' | 'worlds' | 'content' | 'automation' | 'software' | 'sharing';

export const SERVER_SECTIONS: readonly { id: ServerSection; label: string }[] = [
  { id: 'console', label: 'Console' },
  { id: 'players', label: 'Players and properties' },
  { id: 'worlds', label: 'Worlds and backups' },
  { id: 'content', label: 'Content' },
  { id: 'automation', label: 'Automation' },
  { id: 'software', label: 'Software and version' },
  { id: 'sharing', label: 'Sharing' },
];

export const sectionStorageKey = 'ruvo.server.section';

function isSection(value: string | null): value is ServerSection {
  return SERVER_SECTIONS.some((section) => section.id === value);
}

type SectionStorage = Pick<Storage, 'getItem' | 'setItem'>;

// A page without storage (or one that refuses it) still switches; it only forgets.
function pageStorage(): SectionStorage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

export class ServerSectionStore {
  current = $state<ServerSection>('console');

  constructor(private readonly storage: SectionStorage | undefined = pageStorage()) {
    let stored: string | null = null;
    try {
      stored = storage?.getItem(sectionStorageKey) ?? null;
    } catch {
      stored = null;
    }
    if (isSection(stored)) this.current = stored;
  }

  choose(section: ServerSection): void {
    this.current = section;
    try {
      this.storage?.setItem(sectionStorageKey, section);
    } catch {
      // Kept for this page only.
    }
  }

  // The section `step` places before or after the current one, round the ends.
  step(step: number): ServerSection {
    const index = SERVER_SECTIONS.findIndex((section) => section.id === this.current);
    const next = SERVER_SECTIONS[(index + step + SERVER_SECTIONS.length) % SERVER_SECTIONS.length].id;
    this.choose(next);
    return next;
  }
}

export const serverSections = new ServerSectionStore();

// The busy marks of the server's stores that stand for an operation the player waits for (a
// refresh or a lookup does not count), and the server's own phase.
export interface RunningParts {
  phase: string | undefined;
  server: string | null;
  version: string | null;
  software: string | null;
  worlds: string | null;
  backups: string | null;
  content: string | null;
  sharing: string | null;
}

const words: Record<string, Record<string, string>> = {
  phase: { installing: 'Installing the server', starting: 'Starting the server', stopping: 'Stopping the server' },
  server: { install: 'Installing the server', start: 'Starting the server', stop: 'Stopping the server', generate: 'Generating command hints' },
  version: { change: 'Changing the version' },
  software: { install: 'Installing the server software' },
  worlds: { create: 'Creating a world', import: 'Importing a world', select: 'Switching the world', export: 'Exporting a world' },
  backups: { backup: 'Taking a backup', restore: 'Restoring a backup' },
  content: { install: 'Installing content', import: 'Importing content', curseforge: 'Installing a CurseForge file', updates: 'Checking for updates' },
  sharing: { start: 'Starting sharing', stop: 'Stopping sharing' },
};

// What runs now, in words, each once.
export function runningOperations(parts: RunningParts): string[] {
  const found: string[] = [];
  for (const [part, value] of Object.entries(parts) as [keyof RunningParts, string | null | undefined][]) {
    const text = value ? words[part]?.[value] : undefined;
    if (text && !found.includes(text)) found.push(text);
  }
  return found;
}
