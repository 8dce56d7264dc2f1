// The shader packs of the active game directory: the listing with covers and the chosen pack,
// imports, downloads, exports and deletions. Every change answers the listing fresh.

import { errorText, invoke, isNotAvailable } from '../bridge/client';
import type { ShaderPack, ShaderPackList } from '../bridge/records';
import { choosePaths, chooseSavePath, type DroppedFile, isZipName, sendDroppedFile } from '../lib/pack_files';

export class ShadersStore {
  list = $state<ShaderPackList | null>(null);
  loaded = $state(false);
  available = $state(true);
  error = $state<string | null>(null);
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
    const wanted = paths.map((path) => path.trim()).filter((path) => path !== '');
    if (wanted.length === 0) return Promise.resolve(false);
    return this.apply('import', () => invoke('import_shader_packs', { paths: wanted }));
  }

  async pickAndImport(directory: boolean): Promise<boolean> {
    try {
      const paths = await choosePaths(directory ? 'Add a shader pack folder' : 'Add shader packs', directory);
      return paths.length > 0 && (await this.importPaths(paths));
    } catch (failure) {
      this.error = errorText(failure);
      return false;
    }
  }

  importDropped(file: DroppedFile): Promise<boolean> {
    if (!isZipName(file.name)) {
      this.error = `${file.name} is not a .zip shader pack.`;
      return Promise.resolve(false);
    }
    return this.apply('import', () => sendDroppedFile('import_shader_pack_bytes', file));
  }

  download(url: string, fileName: string): Promise<boolean> {
    return this.apply('download', () => invoke('download_shader_pack', { url: url.trim(), fileName: fileName.trim() }));
  }

  async exportPack(name: string, destPath: string): Promise<boolean> {
    const dest = destPath.trim();
    if (!dest) {
      this.error = 'Choose where to save the shader pack.';
      return false;
    }
    this.busy = 'export';
    try {
      await invoke('export_shader_pack', { name, destPath: dest });
      this.error = null;
      this.status = `Saved to ${dest}.`;
      return true;
    } catch (failure) {
      this.error = errorText(failure);
      return false;
    } finally {
      this.busy = null;
    }
  }

  async chooseExportPath(): Promise<string | null> {
    try {
      return await chooseSavePath('Export shader pack');
    } catch (failure) {
      this.error = errorText(failure);
      return null;
    }
  }

  private async apply(kind: string | null, action: () => Promise<ShaderPackList>): Promise<boolean> {
    if (kind) this.busy = kind;
    try {
      this.list = await action();
      this.available = true;
      this.error = null;
      this.status = null;
      return true;
    } catch (failure) {
      if (isNotAvailable(failure)) this.available = false;
      else this.error = errorText(failure);
      return false;
    } finally {
      if (kind) this.busy = null;
    }
  }
}

export const shaders = new ShadersStore();
