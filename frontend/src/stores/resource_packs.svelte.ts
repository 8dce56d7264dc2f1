// The resource packs of the active game directory for one game version: the listing the core
// answers after every change, the pack sets, imports, downloads and exports, and each pack's
// conversion with the core's "resource-pack-progress" as it comes.

import { errorText, invoke, isNotAvailable, listen } from '../bridge/client';
import type { PackSummary, ResourcePackListing } from '../bridge/records';
import { attempt, orShowError, refuse } from '../lib/attempt';
import { absolutePathProblem, httpsProblem, typedPathsProblem } from '../lib/field_checks';
import { choosePaths, chooseSavePath, type DroppedFile, isZipName, sendDroppedFile, typedPaths } from '../lib/pack_files';
import { droppedArchiveProblem } from '../lib/zip_names';

export const ALL_PACKS = 'all';
export const CONVERTING = 'Converting…';
export const READY = 'Ready';

export type ConversionKind = 'converting' | 'ready' | 'failed' | 'copy' | 'fits' | 'unknown' | 'needs-copy';

export interface ConversionState {
  kind: ConversionKind;
  text: string;
}

// What the player reads about a pack's fit to the version: the latest event of a conversion under
// way first, then what the listing says.
export function conversionState(pack: PackSummary, mcVersion: string, message: string | undefined): ConversionState {
  if (message === CONVERTING) return { kind: 'converting', text: CONVERTING };
  if (message === READY) return { kind: 'ready', text: 'Ready' };
  if (message) return { kind: 'failed', text: message };
  if (mcVersion && pack.copies.some((copy) => copy.mcVersion === mcVersion)) {
    return { kind: 'copy', text: `Converted copy for ${mcVersion}` };
  }
  if (pack.error) return { kind: 'failed', text: pack.error };
  if (pack.compatible) return { kind: 'fits', text: mcVersion ? `Fits ${mcVersion}` : pack.formatLabel };
  if (!pack.convertible) return { kind: 'unknown', text: 'Declares no pack format' };
  return { kind: 'needs-copy', text: `Made for ${pack.displayVersion}` };
}

type ConversionAvailability = 'unknown' | 'available' | 'unavailable';

export class ResourcePacksStore {
  listing = $state<ResourcePackListing | null>(null);
  mcVersion = $state('');
  error = $state<string | null>(null);
  // "import", "download", "export" or null for the list.
  errorAt = $state<string | null>(null);
  status = $state<string | null>(null);
  busy = $state<string | null>(null);
  // The latest conversion event of each pack, until a conversion answer replaces them.
  progress = $state<Record<string, string>>({});
  converting = $state(false);
  conversionError = $state<string | null>(null);
  conversions = $state<ConversionAvailability>('unknown');

  private listening = false;
  private conversionRuns = 0;

  get packs(): PackSummary[] {
    return this.listing?.packs ?? [];
  }

  get activeSetId(): string {
    return this.listing?.activeSetId ?? ALL_PACKS;
  }

  get activeSet() {
    return this.listing?.sets.find((set) => set.id === this.activeSetId) ?? null;
  }

  // A stored set shows its own packs; the full folder shows every pack.
  get visiblePacks(): PackSummary[] {
    const set = this.activeSet;
    if (!set) return this.packs;
    return this.packs.filter((pack) => set.packs.includes(pack.name));
  }

  async connect(mcVersion: string): Promise<void> {
    this.mcVersion = mcVersion.trim();
    this.conversionError = null;
    if (!this.listening) {
      this.listening = true;
      await listen('resource-pack-progress', (payload) => {
        this.progress = { ...this.progress, [payload.packName]: payload.message };
      });
    }
    if (await this.refresh()) void this.ensureConversions();
  }

  async setVersion(mcVersion: string): Promise<void> {
    const version = mcVersion.trim();
    if (version === this.mcVersion) return;
    this.mcVersion = version;
    this.progress = {};
    this.conversionError = null;
    if (await this.refresh()) void this.ensureConversions();
  }

  refresh(): Promise<boolean> {
    return this.apply(null, () => invoke('list_resource_packs', { mcVersion: this.mcVersion }));
  }

  setEnabled(name: string, enabled: boolean): Promise<boolean> {
    return this.apply(null, () => invoke('set_resource_pack_enabled', { name, enabled, mcVersion: this.mcVersion }));
  }

  // The game draws the packs listed last on top: switching a pack off and on again moves it there.
  moveToTop(name: string): Promise<boolean> {
    return this.apply(null, async () => {
      await invoke('set_resource_pack_enabled', { name, enabled: false, mcVersion: this.mcVersion });
      return invoke('set_resource_pack_enabled', { name, enabled: true, mcVersion: this.mcVersion });
    });
  }

  createSet(name: string): Promise<boolean> {
    return this.apply(null, () => invoke('create_resource_pack_set', { name, mcVersion: this.mcVersion }));
  }

  cloneSet(id: string): Promise<boolean> {
    return this.apply(null, () => invoke('clone_resource_pack_set', { id, mcVersion: this.mcVersion }));
  }

  deleteSet(id: string): Promise<boolean> {
    return this.apply(null, () => invoke('delete_resource_pack_set', { id, mcVersion: this.mcVersion }));
  }

  activateSet(id: string): Promise<boolean> {
    return this.apply(null, () => invoke('set_active_resource_pack_set', { id, mcVersion: this.mcVersion }));
  }

  removeFromSet(setId: string, packName: string): Promise<boolean> {
    return this.apply(null, () => invoke('remove_resource_pack_from_set', { setId, packName, mcVersion: this.mcVersion }));
  }

  async importPaths(paths: string[]): Promise<boolean> {
    const wanted = typedPaths(paths);
    if (wanted.length === 0) return false;
    const problem = typedPathsProblem(wanted);
    if (problem) return refuse(this, 'import', problem);
    const done = await this.apply('import', () => invoke('import_resource_packs', { paths: wanted, mcVersion: this.mcVersion }), 'import');
    if (done) {
      this.sayUnreadable(wanted);
      this.afterNewPacks();
    }
    return done;
  }

  async pickAndImport(directory: boolean): Promise<boolean> {
    const title = directory ? 'Add a resource pack folder' : 'Add resource packs';
    const paths = await orShowError(this, () => choosePaths(title, directory), [], 'import');
    return paths.length > 0 && (await this.importPaths(paths));
  }

  async importDropped(file: DroppedFile): Promise<boolean> {
    if (!isZipName(file.name)) return refuse(this, null, `${file.name} is not a .zip resource pack.`);
    const problem = await droppedArchiveProblem(file, 'resource-pack');
    if (problem) return refuse(this, null, problem);
    const done = await this.apply('import', () =>
      sendDroppedFile('import_resource_pack_bytes', file, { 'x-mc-version': this.mcVersion }),
    );
    if (done) this.afterNewPacks();
    return done;
  }

  async download(url: string, fileName: string): Promise<boolean> {
    const problem = httpsProblem(url);
    if (problem) return refuse(this, 'download', problem);
    const done = await this.apply(
      'download',
      () => invoke('download_resource_pack', { url: url.trim(), fileName: fileName.trim(), mcVersion: this.mcVersion }),
      'download',
    );
    if (done) this.afterNewPacks();
    return done;
  }

  // The pack itself, or its converted copy for `copyVersion`, to a file the player names.
  async exportPack(packName: string, destPath: string, copyVersion: string | null): Promise<boolean> {
    const dest = destPath.trim();
    const problem = dest ? absolutePathProblem(dest, 'path to save the pack at') : 'Choose where to save the pack.';
    if (problem) return refuse(this, 'export', problem);
    return attempt(
      this,
      'export',
      async () => {
        await invoke('export_resource_pack', { packName, mcVersion: copyVersion, destPath: dest });
        this.status = `Saved to ${dest}.`;
      },
      undefined,
      'export',
    );
  }

  chooseExportPath(): Promise<string | null> {
    return orShowError(this, () => chooseSavePath('Export resource pack'), null, 'export');
  }

  ensureConversions(): Promise<boolean> {
    if (!this.mcVersion || this.conversions === 'unavailable') return Promise.resolve(false);
    return this.convertWith(() => invoke('ensure_resource_pack_conversions', { mcVersion: this.mcVersion }));
  }

  convert(packName: string): Promise<boolean> {
    return this.convertWith(() => invoke('convert_resource_pack', { packName, mcVersion: this.mcVersion }));
  }

  async deleteCopy(packName: string): Promise<boolean> {
    const done = await this.apply(null, () => invoke('delete_resource_pack_copy', { packName, mcVersion: this.mcVersion }));
    if (done) this.dropProgress(packName);
    return done;
  }

  async cancelConversions(): Promise<void> {
    try {
      await invoke('cancel_resource_pack_conversions');
    } catch (failure) {
      this.conversionError = errorText(failure);
    }
  }

  // An imported file the game cannot read is still copied in: the player hears why it shows no pack.
  private sayUnreadable(paths: string[]): void {
    const names = new Set(paths.map((path) => path.replace(/\/+$/, '').split('/').pop()));
    const unreadable = this.packs.find((pack) => names.has(pack.name) && pack.error);
    if (unreadable) refuse(this, 'import', `${unreadable.name} is not a resource pack the game reads: ${unreadable.error}`);
  }

  private afterNewPacks(): void {
    void this.ensureConversions();
  }

  private dropProgress(packName: string): void {
    const next = { ...this.progress };
    delete next[packName];
    this.progress = next;
  }

  // A superseded answer is left for the newer run, which answers in its turn; a command the core
  // does not have yet hides the conversion controls instead of showing an error.
  private async convertWith(action: () => Promise<ResourcePackListing>): Promise<boolean> {
    this.conversionRuns += 1;
    this.converting = true;
    try {
      const listing = await action();
      this.conversions = 'available';
      this.conversionError = null;
      if (listing.superseded) return false;
      this.listing = listing;
      this.progress = {};
      return true;
    } catch (failure) {
      if (isNotAvailable(failure)) this.conversions = 'unavailable';
      else this.conversionError = errorText(failure);
      return false;
    } finally {
      this.conversionRuns -= 1;
      this.converting = this.conversionRuns > 0;
    }
  }

  // A change that went through also ends the last conversion's complaint: it is run again with it.
  // Only the answer of the latest listing asked for is shown: an older one, for another version or
  // from before a change, can arrive after it on a busy machine.
  private listingsAsked = 0;

  private apply(kind: string | null, action: () => Promise<ResourcePackListing>, place: string | null = null): Promise<boolean> {
    const asked = ++this.listingsAsked;
    return attempt(
      this,
      kind,
      async () => {
        const listing = await action();
        if (asked !== this.listingsAsked) return;
        this.listing = listing;
        this.status = null;
        this.conversionError = null;
      },
      undefined,
      place,
    );
  }
}

export const resourcePacks = new ResourcePacksStore();
