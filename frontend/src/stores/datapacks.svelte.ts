// The single-player worlds of the active game directory with their datapacks: Modrinth's search
// and installs, CurseForge installs by file, the update check of what the launcher installed, and
// removals. The core answers the worlds fresh; installs and removals read them again.

import { errorText, invoke, isNotAvailable } from '../bridge/client';
import type { ClientWorld, DatapackSearchHit, DatapackUpdate } from '../bridge/records';
import { attempt } from '../lib/attempt';

export const SEARCH_PAGE = 20;

// Archives the launcher installed carry its prefix; the rest are the player's own.
export function isManagedDatapack(filename: string): boolean {
  return filename.startsWith('ruvo-');
}

// A CurseForge id as the player types it: a whole number of at least 1, else nothing.
export function curseForgeId(text: string): number | null {
  const trimmed = text.trim();
  if (!/^[0-9]+$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return Number.isSafeInteger(value) && value >= 1 ? value : null;
}

export class DatapacksStore {
  worlds = $state<ClientWorld[]>([]);
  loaded = $state(false);
  available = $state(true);
  worldId = $state<string | null>(null);
  mcVersion = $state('');
  error = $state<string | null>(null);
  status = $state<string | null>(null);
  busy = $state<string | null>(null);

  query = $state('');
  hits = $state<DatapackSearchHit[]>([]);
  offset = $state(0);
  total = $state<number | null>(null);
  searching = $state(false);
  searchError = $state<string | null>(null);

  updates = $state<DatapackUpdate[] | null>(null);

  get world(): ClientWorld | null {
    return this.worlds.find((world) => world.id === this.worldId) ?? null;
  }

  async refresh(): Promise<boolean> {
    try {
      this.worlds = await invoke('client_worlds');
      this.available = true;
      if (!this.world) this.worldId = this.worlds[0]?.id ?? null;
      return true;
    } catch (failure) {
      if (isNotAvailable(failure)) this.available = false;
      else this.error = errorText(failure);
      return false;
    } finally {
      this.loaded = true;
    }
  }

  selectWorld(id: string): void {
    if (id === this.worldId) return;
    this.worldId = id;
    this.updates = null;
    this.status = null;
  }

  async search(query: string, offset = 0): Promise<boolean> {
    this.query = query;
    this.searching = true;
    this.searchError = null;
    try {
      const answer = await invoke('client_datapack_search', { query: query.trim(), offset, mcVersion: this.mcVersion.trim() });
      this.hits = Array.isArray(answer?.hits) ? answer.hits : [];
      this.offset = offset;
      this.total = typeof answer?.total_hits === 'number' ? answer.total_hits : null;
      return true;
    } catch (failure) {
      this.searchError = errorText(failure);
      return false;
    } finally {
      this.searching = false;
    }
  }

  nextPage(): Promise<boolean> {
    return this.search(this.query, this.offset + SEARCH_PAGE);
  }

  previousPage(): Promise<boolean> {
    return this.search(this.query, Math.max(0, this.offset - SEARCH_PAGE));
  }

  get hasNextPage(): boolean {
    return this.total !== null && this.offset + SEARCH_PAGE < this.total;
  }

  install(projectId: string, versionId: string | null = null): Promise<boolean> {
    return this.inWorld('install', async (world) => {
      const installed = await invoke('client_datapack_install', {
        world,
        projectId,
        mcVersion: this.mcVersion.trim(),
        versionId,
      });
      this.updates = this.updates?.filter((update) => update.project_id !== projectId) ?? null;
      return `Installed ${installed}.`;
    });
  }

  installCurseForge(modIdText: string, fileIdText: string, url: string, sha1: string): Promise<boolean> {
    const modId = curseForgeId(modIdText);
    const fileId = curseForgeId(fileIdText);
    if (modId === null || fileId === null) {
      this.error = 'Give the CurseForge project and file ids as whole numbers.';
      return Promise.resolve(false);
    }
    return this.inWorld('install', async (world) => {
      const digest = sha1.trim();
      const installed = await invoke('client_datapack_install_cf', { world, modId, fileId, url: url.trim(), sha1: digest || null });
      return `Installed ${installed}.`;
    });
  }

  remove(filename: string): Promise<boolean> {
    return this.inWorld('remove', async (world) => {
      await invoke('client_datapack_remove', { world, filename });
      return `Removed ${filename}.`;
    });
  }

  checkUpdates(): Promise<boolean> {
    return this.inWorld('updates', async (world) => {
      this.updates = await invoke('client_datapack_updates', { world, mcVersion: this.mcVersion.trim() });
      return this.updates.length === 0 ? 'Every datapack RUVO installed is up to date.' : null;
    });
  }

  applyUpdate(update: DatapackUpdate): Promise<boolean> {
    return this.install(update.project_id, update.version_id);
  }

  private async inWorld(kind: string, work: (world: string) => Promise<string | null>): Promise<boolean> {
    const world = this.world;
    if (!world) {
      this.error = 'Choose a world first.';
      return false;
    }
    if (this.busy) return false;
    // An earlier refusal does not stand for this attempt.
    this.error = null;
    const done = await attempt(this, kind, async () => {
      this.status = await work(world.id);
    });
    if (kind !== 'updates') await this.refresh();
    return done;
  }
}

export const datapacks = new DatapacksStore();
