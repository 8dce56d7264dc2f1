// The local server's managed plugins, mods and datapacks: the list the core keeps, grouped by
// kind and world; enabling, disabling and removing one; one page of Modrinth results at a time
// and installing a result with its dependencies; a CurseForge file; the owner's own file by its
// path; and which entries have an update. Each refusal stays beside what it belongs to.

import { errorText, invoke } from '../bridge/client';
import type { DatapackSearchHit } from '../bridge/records';
import type { ServerExtension } from '../bridge/server_records';
import { act, readList, refuse } from '../lib/attempt';
import { typedPaths } from '../lib/pack_files';

export const SERVER_SEARCH_PAGE = 12;
export type ExtensionKind = ServerExtension['kind'];
export const EXTENSION_KINDS: { id: ExtensionKind; label: string }[] = [
  { id: 'plugin', label: 'Plugins' },
  { id: 'mod', label: 'Mods' },
  { id: 'datapack', label: 'Datapacks' },
];

export interface ExtensionGroup {
  key: string;
  label: string;
  entries: ServerExtension[];
}

// Plugins, then mods, then the datapacks of each world in the order they first appear.
export function groupExtensions(list: ServerExtension[]): ExtensionGroup[] {
  const groups: ExtensionGroup[] = [];
  for (const kind of EXTENSION_KINDS) {
    const ofKind = list.filter((entry) => entry.kind === kind.id);
    if (kind.id !== 'datapack') {
      if (ofKind.length > 0) groups.push({ key: kind.id, label: kind.label, entries: ofKind });
      continue;
    }
    const worlds = [...new Set(ofKind.map((entry) => entry.world ?? ''))];
    for (const world of worlds) {
      groups.push({ key: `datapack:${world}`, label: `Datapacks of ${world || 'no world'}`, entries: ofKind.filter((e) => (e.world ?? '') === world) });
    }
  }
  return groups;
}

export function extensionKey(entry: ServerExtension): string {
  return `${entry.project_id}@${entry.world ?? ''}`;
}

export function sourceLabel(entry: ServerExtension): string {
  if (entry.local) return 'Own file';
  if (entry.project_id.startsWith('cf-')) return 'CurseForge';
  return 'Modrinth';
}

// A CurseForge id as typed: a whole number of at least 1, else nothing.
export function curseForgeNumber(text: string): number | null {
  const trimmed = text.trim();
  if (!/^[0-9]+$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return Number.isSafeInteger(value) && value >= 1 ? value : null;
}

export interface CurseForgeForm {
  modId: string;
  fileId: string;
  url: string;
  sha1: string;
  title: string;
}

export const emptyCurseForgeForm = (): CurseForgeForm => ({ modId: '', fileId: '', url: '', sha1: '', title: '' });

type Busy = 'refresh' | 'change' | 'install' | 'import' | 'curseforge' | 'updates';

export class ServerExtensionsStore {
  list = $state<ServerExtension[]>([]);
  loaded = $state(false);
  available = $state(true);
  busy = $state<Busy | null>(null);
  error = $state<string | null>(null);
  errorAt = $state<string | null>(null);
  status = $state<string | null>(null);
  // Project ids with an update, and the entries (by key) updated since the last check: the same
  // datapack in another world keeps its badge.
  updates = $state<string[]>([]);
  updated = $state<string[]>([]);

  kind = $state<ExtensionKind>('plugin');
  query = $state('');
  hits = $state<DatapackSearchHit[]>([]);
  // The kind the shown hits were searched as: a hit installs as that, whatever is chosen now.
  hitsKind = $state<ExtensionKind>('plugin');
  offset = $state(0);
  total = $state<number | null>(null);
  searching = $state(false);

  refresh(): Promise<boolean> {
    return readList(this, () => invoke('local_server_extensions'), (list) => (this.list = list));
  }

  change(entry: ServerExtension, action: 'enable' | 'disable' | 'remove'): Promise<boolean> {
    const done = { enable: 'Enabled', disable: 'Disabled', remove: 'Removed' }[action];
    return this.run('change', `entry:${extensionKey(entry)}`, async () => {
      await invoke('local_server_extension_change', { projectId: entry.project_id, world: entry.world, action });
      return `${done} ${entry.title}.`;
    });
  }

  async search(query: string, offset = 0): Promise<boolean> {
    this.query = query;
    this.searching = true;
    if (this.errorAt === 'search') this.error = null;
    try {
      const kind = this.kind;
      const answer = await invoke('local_server_extension_search', { kind, query, offset });
      this.hits = Array.isArray(answer?.hits) ? answer.hits : [];
      this.hitsKind = kind;
      this.offset = offset;
      this.total = typeof answer?.total_hits === 'number' ? answer.total_hits : null;
      return true;
    } catch (failure) {
      this.hits = [];
      this.total = null;
      return refuse(this, 'search', errorText(failure));
    } finally {
      this.searching = false;
    }
  }

  nextPage(): Promise<boolean> {
    return this.search(this.query, this.offset + SERVER_SEARCH_PAGE);
  }

  previousPage(): Promise<boolean> {
    return this.search(this.query, Math.max(0, this.offset - SERVER_SEARCH_PAGE));
  }

  get hasNextPage(): boolean {
    return this.total !== null && this.offset + SERVER_SEARCH_PAGE < this.total;
  }

  install(projectId: string, title: string): Promise<boolean> {
    return this.run('install', `hit:${projectId}`, async () => {
      await invoke('local_server_extension_install', { kind: this.hitsKind, projectId });
      return `Installed ${title}. Start the server to load it.`;
    });
  }

  hasUpdate(entry: ServerExtension): boolean {
    return this.updates.includes(entry.project_id) && !this.updated.includes(extensionKey(entry));
  }

  // In the entry's own world, enabled or disabled as it is.
  update(entry: ServerExtension): Promise<boolean> {
    const key = extensionKey(entry);
    return this.run('install', `entry:${key}`, async () => {
      await invoke('local_server_extension_install', { kind: entry.kind, projectId: entry.project_id, world: entry.world });
      this.updated = [...this.updated, key];
      return `Updated ${entry.title}.`;
    });
  }

  importPath(source: string): Promise<boolean> {
    const [path] = typedPaths([source]);
    if (!path) return Promise.resolve(refuse(this, 'import', 'Type the full path of a JAR or ZIP file.'));
    return this.run('import', 'import', async () => {
      await invoke('local_server_extension_import', { kind: this.kind, source: path });
      return 'Imported the file. Start the server to load it.';
    });
  }

  installCurseForge(form: CurseForgeForm): Promise<boolean> {
    const modId = curseForgeNumber(form.modId);
    const fileId = curseForgeNumber(form.fileId);
    if (modId === null || fileId === null) return Promise.resolve(refuse(this, 'curseforge', 'Enter the project and file ids as whole numbers.'));
    if (form.url.trim() === '') return Promise.resolve(refuse(this, 'curseforge', 'Enter the file’s download address.'));
    return this.run('curseforge', 'curseforge', async () => {
      await invoke('local_server_extension_install_cf', {
        kind: this.kind,
        modId,
        fileId,
        url: form.url.trim(),
        sha1: form.sha1.trim(),
        title: form.title,
        iconUrl: null,
      });
      return `Installed ${form.title.trim() || `cf-${modId}`}. Start the server to load it.`;
    });
  }

  async checkUpdates(): Promise<boolean> {
    return this.run('updates', 'updates', async () => {
      this.updates = await invoke('local_server_extension_updates');
      this.updated = [];
      return this.updates.length === 0 ? 'Everything is up to date.' : `${this.updates.length} update(s) available.`;
    }, false);
  }

  private run(kind: Busy, place: string, work: () => Promise<string>, refreshAfter = true): Promise<boolean> {
    return act(this, kind, place, work, refreshAfter ? () => this.refresh() : undefined);
  }
}

export const serverExtensions = new ServerExtensionsStore();
