// The modpacks and the active one's mods, the jars the player brings in, and the install of a
// modpack's files into its folder with the core's "mods:progress" and "mods:log" as they come.

import { errorText, invoke, listen } from '../bridge/client';
import type {
  ModEntry,
  ModFileSpec,
  ModInstallResult,
  Modpack,
  ModpackInspection,
  ModsProgress,
  ModsStoreRecord,
  RuvoUiProgress,
  SharedModpackPayload,
} from '../bridge/records';
import { attempt, refuse } from '../lib/attempt';
import { httpsProblem, modFileProblem, modpackNameProblem, versionPinProblem } from '../lib/field_checks';
import { type DroppedFile, sendDroppedFile } from '../lib/pack_files';
import { zipEntryNames } from '../lib/zip_names';

// The install log is kept short: a pack of a few hundred mods still fits whole.
export const MODS_LOG_LIMIT = 1000;

export type InspectState = 'idle' | 'inspecting' | 'done' | 'failed';

// The file name a pack's member lands under in the mods folder; nothing for anything else
// (resource packs, configs) or a name with a folder in it.
export function modsFolderFileName(path: string): string | null {
  const parts = path.split(/[\\/]/);
  if (parts.length !== 2 || parts[0] !== 'mods') return null;
  const name = parts[1];
  return name && name !== '.' && name !== '..' && name.toLowerCase().endsWith('.jar') ? name : null;
}

// The Modrinth files of an inspected pack as install specs; members outside "mods" or without an
// address are left out.
export function inspectionFileSpecs(inspection: ModpackInspection): ModFileSpec[] {
  const specs: ModFileSpec[] = [];
  for (const file of inspection.modrinth_files) {
    const filename = modsFolderFileName(file.path);
    const url = file.downloads.find((address) => address.startsWith('https://') || address.startsWith('http://'));
    if (filename && url) specs.push({ filename, url, sha1: file.sha1 || null });
  }
  return specs;
}

// A shared modpack as the player pastes it: the payload alone, or `{ name, modpack }`.
export function parseSharedModpack(text: string): { name: string; payload: SharedModpackPayload } {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new Error('The shared modpack is not valid JSON.');
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) throw new Error('The shared modpack must be a JSON object.');
  const record = value as Record<string, unknown>;
  const inner = record.modpack && typeof record.modpack === 'object' ? (record.modpack as Record<string, unknown>) : record;
  const name = typeof record.name === 'string' ? record.name : typeof inner.name === 'string' ? inner.name : '';
  if (!Array.isArray(inner.mods)) throw new Error('The shared modpack holds no list of mods.');
  const payload: SharedModpackPayload = {
    base: (inner.base as SharedModpackPayload['base']) ?? 'custom',
    performance_enabled: inner.performance_enabled === true,
    mods: inner.mods as ModEntry[],
  };
  if (inner.dependency_overrides && typeof inner.dependency_overrides === 'object') {
    payload.dependency_overrides = inner.dependency_overrides as Record<string, string>;
  }
  if (typeof inner.loader === 'string') payload.loader = inner.loader;
  return { name, payload };
}

export function isLocalMod(entry: ModEntry): boolean {
  return entry.slug.startsWith('local:') || entry.local_file !== null;
}

export class ModsStore {
  store = $state<ModsStoreRecord>({ modpacks: [], active_modpack_id: '', modpack_explicitly_selected: false });
  error = $state<string | null>(null);
  errorAt = $state<string | null>(null);
  // What the last change did, where it happened ("Pinned …").
  notice = $state<{ at: string; text: string } | null>(null);
  loaded = $state(false);

  // The install or verify under way, and what the last one found.
  busy = $state<'install' | 'verify' | 'sync' | null>(null);
  progress = $state<ModsProgress | null>(null);
  log = $state<string[]>([]);
  result = $state<ModInstallResult | null>(null);
  missing = $state<string[] | null>(null);
  files = $state<ModFileSpec[]>([]);

  inspectState = $state<InspectState>('idle');
  inspection = $state<ModpackInspection | null>(null);
  inspectError = $state<string | null>(null);

  staged = $state<ModEntry | null>(null);
  ruvoUiConnected = $state<boolean | null>(null);
  ruvoUiProgress = $state<RuvoUiProgress | null>(null);

  private listening = false;
  private shownPackId: string | null = null;

  get active(): Modpack | null {
    return this.store.modpacks.find((pack) => pack.id === this.store.active_modpack_id) ?? null;
  }

  async connect(): Promise<void> {
    if (!this.listening) {
      this.listening = true;
      await Promise.all([
        listen('mods:progress', (payload) => (this.progress = payload)),
        listen('mods:log', (line) => this.addLog(line)),
        listen('ruvoui:progress', (payload) => (this.ruvoUiProgress = payload)),
      ]);
    }
    await Promise.all([this.refresh(), this.readRuvoUi()]);
  }

  async refresh(): Promise<void> {
    try {
      this.store = await invoke('list_modpacks');
      this.loaded = true;
      this.forgetOtherPacksRun();
    } catch (failure) {
      this.error = errorText(failure);
    }
  }

  async readRuvoUi(): Promise<void> {
    try {
      this.ruvoUiConnected = await invoke('get_ruvoui_connected');
    } catch {
      this.ruvoUiConnected = null;
    }
  }

  create(name: string, loader: string | null): Promise<boolean> {
    const problem = modpackNameProblem(name);
    if (problem) return Promise.resolve(refuse(this, 'new-pack', problem));
    return this.edit(() => invoke('create_modpack', { name: name.trim(), loader, iconUrl: null }), 'new-pack');
  }

  clone(id: string): Promise<boolean> {
    return this.edit(() => invoke('clone_modpack', { id }));
  }

  remove(id: string): Promise<boolean> {
    return this.edit(() => invoke('delete_modpack', { id }));
  }

  select(id: string): Promise<boolean> {
    return this.edit(() => invoke('set_active_modpack', { id }));
  }

  setPerformance(enabled: boolean): Promise<boolean> {
    return this.onActive((modpackId) => invoke('set_modpack_performance', { modpackId, enabled }), 'mods');
  }

  setModEnabled(slug: string, enabled: boolean): Promise<boolean> {
    return this.onActive((modpackId) => invoke('set_mod_enabled', { modpackId, slug, enabled }), 'mods');
  }

  // An empty text takes the pin away: the newest fitting version is used again.
  async pinVersion(slug: string, versionId: string): Promise<boolean> {
    const place = `pin:${slug}`;
    const problem = versionPinProblem(versionId);
    if (problem) return refuse(this, place, problem);
    const pinned = versionId.trim() || null;
    const done = await this.onActive((modpackId) => invoke('set_mod_version', { modpackId, slug, versionId: pinned }), place);
    if (done) this.notice = { at: place, text: pinned ? `Pinned to ${pinned}.` : 'Takes its newest fitting version.' };
    return done;
  }

  removeMod(slug: string): Promise<boolean> {
    return this.onActive((modpackId) => invoke('remove_mod_from_modpack', { modpackId, slug }), 'mods');
  }

  setOverride(projectKey: string, versionId: string): Promise<boolean> {
    const key = projectKey.trim();
    const version = versionId.trim();
    const problem = !key || !version ? 'Give both the project and the version of the override.' : versionPinProblem(version);
    if (problem) return Promise.resolve(refuse(this, 'override', problem));
    return this.onActive((modpackId) => invoke('set_dependency_override', { modpackId, projectKey: key, versionId: version }), 'override');
  }

  clearOverride(projectKey: string): Promise<boolean> {
    return this.onActive((modpackId) => invoke('clear_dependency_override', { modpackId, projectKey }), 'override');
  }

  importShared(text: string, name: string): Promise<boolean> {
    let parsed: ReturnType<typeof parseSharedModpack>;
    try {
      parsed = parseSharedModpack(text);
    } catch (failure) {
      return Promise.resolve(refuse(this, 'shared', errorText(failure)));
    }
    const chosen = name.trim() || parsed.name;
    const problem = modpackNameProblem(chosen);
    if (problem) return Promise.resolve(refuse(this, 'shared', problem));
    return this.edit(() => invoke('import_shared_modpack', { name: chosen, modpack: parsed.payload }), 'shared');
  }

  // A jar dropped on the window goes to the active modpack; the name travels percent-encoded.
  async importLocalFile(file: DroppedFile): Promise<boolean> {
    const pack = this.active;
    if (!pack) {
      this.error = 'Choose a modpack before adding a jar.';
      return false;
    }
    if (!file.name.toLowerCase().endsWith('.jar')) return refuse(this, null, `${file.name} is not a jar.`);
    if (zipEntryNames(new Uint8Array(await file.arrayBuffer())) === null) {
      return refuse(this, null, `${file.name} is not a jar file: it may be damaged or only named .jar.`);
    }
    return this.edit(() => sendDroppedFile('import_local_mod_bytes', file, { 'x-modpack-id': pack.id }));
  }

  async stage(localFilename: string): Promise<boolean> {
    const pack = this.active;
    if (!pack) return false;
    return attempt(this, null, async () => {
      this.staged = await invoke('stage_local_mod_for_clipboard', { modpackId: pack.id, localFilename });
    }, undefined, 'mods');
  }

  // Pastes the staged jar into the active modpack.
  adoptStaged(): Promise<boolean> {
    const staged = this.staged?.local_file;
    if (!staged) return Promise.resolve(false);
    return this.onActive(async (targetModpackId) => {
      await invoke('adopt_staged_local_mod', { targetModpackId, stagedFilename: staged });
      this.staged = null;
    }, 'mods');
  }

  // A file the player lists by hand is checked first; a pack's own files come checked.
  addTypedFile(spec: ModFileSpec): boolean {
    const problem = modFileProblem(spec.filename, spec.url);
    if (problem) return refuse(this, 'file', problem);
    this.addFile(spec);
    if (this.errorAt === 'file') this.error = null;
    return true;
  }

  addFile(spec: ModFileSpec): void {
    this.files = [...this.files.filter((file) => file.filename !== spec.filename), spec];
  }

  removeFile(filename: string): void {
    this.files = this.files.filter((file) => file.filename !== filename);
  }

  async inspect(url: string): Promise<void> {
    this.inspection = null;
    const problem = httpsProblem(url);
    if (problem) {
      this.inspectState = 'failed';
      this.inspectError = problem;
      return;
    }
    this.inspectState = 'inspecting';
    this.inspectError = null;
    try {
      this.inspection = await invoke('inspect_modpack_archive', { url: url.trim() });
      this.inspectState = 'done';
    } catch (failure) {
      this.inspectState = 'failed';
      this.inspectError = errorText(failure);
    }
  }

  takeInspectedFiles(): number {
    if (!this.inspection) return 0;
    const specs = inspectionFileSpecs(this.inspection);
    for (const spec of specs) this.addFile(spec);
    return specs.length;
  }

  // Installs the listed files into the active modpack's folder for the version; the modpack's
  // enabled local jars are kept there and copied in after.
  install(mcVersion: string): Promise<boolean> {
    return this.inFolder('install', mcVersion, async (pack, folder) => {
      this.progress = null;
      this.log = [];
      const keep = enabledLocalFiles(pack);
      this.result = await invoke('install_mod_files', { folder, files: this.files, keep, preserveRuvoui: true });
      if (keep.length > 0) await invoke('sync_local_mods', { modpackId: pack.id, folder, filenames: keep });
    });
  }

  verify(mcVersion: string): Promise<boolean> {
    return this.inFolder('verify', mcVersion, async (pack, folder) => {
      this.missing = await invoke('verify_mod_files', { folder, files: this.files, keep: enabledLocalFiles(pack) });
    });
  }

  sync(mcVersion: string): Promise<boolean> {
    return this.inFolder('sync', mcVersion, async (pack, folder) => {
      await invoke('sync_local_mods', { modpackId: pack.id, folder, filenames: enabledLocalFiles(pack) });
    });
  }

  private addLog(line: string): void {
    const next = this.log.length >= MODS_LOG_LIMIT ? this.log.slice(this.log.length - MODS_LOG_LIMIT + 1) : this.log.slice();
    next.push(line);
    this.log = next;
  }

  private async inFolder(
    kind: 'install' | 'verify' | 'sync',
    mcVersion: string,
    work: (pack: Modpack, folder: string) => Promise<void>,
  ): Promise<boolean> {
    const pack = this.active;
    const version = mcVersion.trim();
    if (!pack || !version) return refuse(this, 'install', pack ? 'Give the Minecraft version to install for.' : 'Choose a modpack first.');
    if (this.busy) return false;
    // A run's answer replaces the last one's: a verify's "every file is in place" is not left
    // under an install that failed.
    this.result = null;
    this.missing = null;
    return attempt(this, kind, async () => {
      const folder = await invoke('get_modpack_folder', { modpack: $state.snapshot(pack) as Modpack, mcVersion: version });
      await work(pack, folder);
    }, undefined, 'install');
  }

  // The install outputs belong to the pack they were made for.
  private forgetOtherPacksRun(): void {
    const id = this.store.active_modpack_id;
    if (this.shownPackId !== null && this.shownPackId !== id) {
      this.log = [];
      this.progress = null;
      this.result = null;
      this.missing = null;
      this.notice = null;
    }
    this.shownPackId = id;
  }

  private onActive(action: (modpackId: string) => Promise<unknown>, place: string | null = null): Promise<boolean> {
    const pack = this.active;
    if (!pack) return Promise.resolve(refuse(this, place, 'Choose a modpack first.'));
    return this.edit(() => action(pack.id), place);
  }

  // Every edit is read back from the core, which may have changed more than was asked (a new
  // active modpack after a delete, a numbered name).
  private async edit(action: () => Promise<unknown>, place: string | null = null): Promise<boolean> {
    this.notice = null;
    const done = await attempt(this, null, action, undefined, place);
    await this.refresh();
    return done;
  }
}

function enabledLocalFiles(pack: Modpack): string[] {
  return pack.mods.filter((mod) => mod.enabled && mod.local_file).map((mod) => mod.local_file as string);
}

export const mods = new ModsStore();
