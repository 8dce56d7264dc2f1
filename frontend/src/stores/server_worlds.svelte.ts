// The local server's worlds: the list the core answers (active first), selecting one, creating
// one with its build range, importing a folder or a ZIP archive, and exporting to a new ZIP. Each
// refusal stays beside the form it belongs to.

import { errorText, invoke } from '../bridge/client';
import type { ServerWorld } from '../bridge/server_records';
import { act, readList, refuse } from '../lib/attempt';
import { chooseSavePath, choosePaths, typedPaths } from '../lib/pack_files';

export const WORLD_TYPES = [
  { id: 'minecraft:normal', label: 'Default' },
  { id: 'minecraft:flat', label: 'Superflat' },
  { id: 'minecraft:amplified', label: 'Amplified' },
  { id: 'minecraft:large_biomes', label: 'Large biomes' },
] as const;

export interface CreateForm {
  name: string;
  seed: string;
  worldType: string;
  minY: number;
  height: number;
}

export const defaultCreateForm = (): CreateForm => ({ name: '', seed: '', worldType: 'minecraft:normal', minY: -64, height: 384 });

type Busy = 'refresh' | 'select' | 'create' | 'import' | 'export';

// The build range as the game takes it; the core says the same in its own words.
export function buildRangeProblem(minY: number, height: number): string | null {
  const whole = Number.isInteger(minY) && Number.isInteger(height);
  if (!whole || minY % 16 !== 0 || height % 16 !== 0) return 'Use multiples of 16 for the lowest block and the height.';
  if (height < 16 || height > 4064 || minY < -2032 || minY > 2016 || minY + height > 2032)
    return 'The build range must stay between -2032 and 2032.';
  return null;
}

export function worldHeightText(world: ServerWorld): string {
  if (world.min_y === null || world.height === null) return 'Build height as saved';
  return `Y ${world.min_y} to ${world.min_y + world.height - 1}`;
}

export class ServerWorldsStore {
  worlds = $state<ServerWorld[]>([]);
  loaded = $state(false);
  available = $state(true);
  busy = $state<Busy | null>(null);
  error = $state<string | null>(null);
  errorAt = $state<string | null>(null);
  status = $state<string | null>(null);

  refresh(): Promise<boolean> {
    return readList(this, () => invoke('local_server_worlds'), (worlds) => (this.worlds = worlds));
  }

  select(worldId: string): Promise<boolean> {
    return this.run('select', `select:${worldId}`, async () => {
      await invoke('local_server_select_world', { worldId });
      return 'The server plays this world from its next start.';
    });
  }

  create(form: CreateForm): Promise<boolean> {
    const minY = Number(form.minY);
    const height = Number(form.height);
    if (form.name.trim() === '') return Promise.resolve(refuse(this, 'create', 'Give the world a name.'));
    const range = buildRangeProblem(minY, height);
    if (range) return Promise.resolve(refuse(this, 'create', range));
    return this.run('create', 'create', async () => {
      await invoke('local_server_create_world', { name: form.name, seed: form.seed, worldType: form.worldType, minY, height });
      return `Created ${form.name.trim()}. The server generates it at its next start.`;
    });
  }

  async pickAndImport(directory: boolean, name: string): Promise<boolean> {
    let picked: string[];
    try {
      picked = await choosePaths(directory ? 'Choose a world folder' : 'Choose a world ZIP archive', directory);
    } catch (failure) {
      return refuse(this, 'import', errorText(failure));
    }
    return picked.length === 0 ? false : this.importPath(picked[0], name);
  }

  importPath(source: string, name: string): Promise<boolean> {
    const [path] = typedPaths([source]);
    if (!path) return Promise.resolve(refuse(this, 'import', 'Choose a world folder or ZIP archive.'));
    if (name.trim() === '') return Promise.resolve(refuse(this, 'import', 'Give the imported world a name.'));
    return this.run('import', 'import', async () => {
      await invoke('local_server_import_world', { source: path, name });
      return `Imported ${name.trim()} and selected it.`;
    });
  }

  async pickAndExport(worldId: string): Promise<boolean> {
    let destination: string | null;
    try {
      destination = await chooseSavePath('Export the world as a ZIP archive');
    } catch (failure) {
      return refuse(this, `export:${worldId}`, errorText(failure));
    }
    return destination === null ? false : this.exportTo(worldId, destination);
  }

  exportTo(worldId: string, destination: string): Promise<boolean> {
    const [path] = typedPaths([destination]);
    if (!path) return Promise.resolve(refuse(this, `export:${worldId}`, 'Type the full path of the new ZIP archive.'));
    return this.run('export', `export:${worldId}`, async () => {
      await invoke('local_server_export_world', { worldId, destination: path });
      return `Exported to ${path}.`;
    });
  }

  private run(kind: Busy, place: string, work: () => Promise<string>): Promise<boolean> {
    return act(this, kind, place, work, kind === 'export' ? undefined : () => this.refresh());
  }
}

export const serverWorlds = new ServerWorldsStore();
