// The shader packs of the active game directory: the listing with covers and the chosen pack,
// imports, downloads, exports and deletions. Every change answers the listing fresh.

import { invoke } from '../bridge/client';
import type { ShaderPack, ShaderPackList } from '../bridge/records';
import { attempt, orShowError, refuse } from '../lib/attempt';
import { absolutePathProblem, httpsProblem, typedPathsProblem } from '../lib/field_checks';
import { choosePaths, chooseSavePath, type DroppedFile, isZipName, sendDroppedFile, typedPaths } from '../lib/pack_files';
import { droppedArchiveProblem } from '../lib/zip_names';

export class ShadersStore {
  list = $state<ShaderPackList | null>(null);
  loaded = $state(false);
  error = $state<string | null>(null);
  // "import", "download", "export" or null for the list.
  errorAt = $state<string | null>(null);
  status = $state<string | null>(null);
  busy = $state<string | null>(null);

  get packs(): ShaderPack[] {
    return this.list?.shaders ?? [];
  }

  // The choice the game's files name may be a pack that is no longer in the folder.
  get chosenIsMissing(): boolean {
    const name = this.list?.activeName;
    return !!name && !this.packs.some((pack) => pack.name === name);
  }

  async refresh(): Promise<boolean> {
    const done = await this.apply(null, () => invoke('list_shader_packs'));
    this.loaded = true;
    return done;
  }

  activate(name: string): Promise<boolean> {
    return this.apply(null, () => invoke('set_active_shader', { name }));
  }

  turnOff(): Promise<boolean> {
    return this.apply(null, () => invoke('clear_active_shader'));
  }

  remove(name: string): Promise<boolean> {
    return this.apply(null, () => invoke('delete_shader_pack', { name }));
  }

  importPaths(paths: string[]): Promise<boolean> {
    const wanted = typedPaths(paths);
    if (wanted.length === 0) return Promise.resolve(false);
    const problem = typedPathsProblem(wanted);
    if (problem) return Promise.resolve(refuse(this, 'import', problem));
    return this.apply('import', () => invoke('import_shader_packs', { paths: wanted }), 'import');
  }

  async pickAndImport(directory: boolean): Promise<boolean> {
    const title = directory ? 'Add a shader pack folder' : 'Add shader packs';
    const paths = await orShowError(this, () => choosePaths(title, directory), [], 'import');
    return paths.length > 0 && (await this.importPaths(paths));
  }

  async importDropped(file: DroppedFile): Promise<boolean> {
    if (!isZipName(file.name)) return refuse(this, null, `${file.name} is not a .zip shader pack.`);
    const problem = await droppedArchiveProblem(file, 'shader-pack');
    if (problem) return refuse(this, null, problem);
    return this.apply('import', () => sendDroppedFile('import_shader_pack_bytes', file));
  }

  download(url: string, fileName: string): Promise<boolean> {
    const problem = httpsProblem(url);
    if (problem) return Promise.resolve(refuse(this, 'download', problem));
    return this.apply('download', () => invoke('download_shader_pack', { url: url.trim(), fileName: fileName.trim() }), 'download');
  }

  async exportPack(name: string, destPath: string): Promise<boolean> {
    const dest = destPath.trim();
    const problem = dest ? absolutePathProblem(dest, 'path to save the shader pack at') : 'Choose where to save the shader pack.';
    if (problem) return refuse(this, 'export', problem);
    return attempt(
      this,
      'export',
      async () => {
        await invoke('export_shader_pack', { name, destPath: dest });
        this.status = `Saved to ${dest}.`;
      },
      undefined,
      'export',
    );
  }

  chooseExportPath(): Promise<string | null> {
    return orShowError(this, () => chooseSavePath('Export shader pack'), null, 'export');
  }

  private apply(kind: string | null, action: () => Promise<ShaderPackList>, place: string | null = null): Promise<boolean> {
    return attempt(
      this,
      kind,
      async () => {
        this.list = await action();
        this.status = null;
      },
      undefined,
      place,
    );
  }
}

export const shaders = new ShadersStore();
