// Moving the local server to another Minecraft release, or to another of its worlds. The core
// builds the new server beside the old one and swaps it in only when everything checked out; its
// progress shows in the polled console, so this keeps only the form's answer.

import { errorText, invoke, isNotAvailable } from '../bridge/client';
import { refuse } from '../lib/attempt';
import { choosePaths, typedPaths } from '../lib/pack_files';

// Which world the new version takes: the active one, one of the list, or a new one.
export const ACTIVE_WORLD = '';
export const NEW_WORLD = '\u0000new';

export interface VersionForm {
  version: string;
  world: string; // ACTIVE_WORLD, NEW_WORLD or a world's id
  spigotJar: string;
}

export const defaultVersionForm = (): VersionForm => ({ version: '', world: ACTIVE_WORLD, spigotJar: '' });

// The core's rule for a version text, so an obvious slip is shown before anything is asked.
export function versionTextProblem(version: string): string | null {
  return /^[A-Za-z0-9.-]{1,32}$/.test(version) ? null : 'Invalid Minecraft version.';
}

// The command's worldId: absent for the active world, empty for a new one.
export function worldIdFor(world: string): string | null {
  if (world === ACTIVE_WORLD) return null;
  return world === NEW_WORLD ? '' : world;
}

export class ServerVersionStore {
  busy = $state<'change' | null>(null);
  error = $state<string | null>(null);
  errorAt = $state<string | null>(null);
  status = $state<string | null>(null);
  available = $state(true);

  async change(form: VersionForm, usesSpigot: boolean): Promise<boolean> {
    if (this.busy) return false;
    const version = form.version.trim();
    const problem = versionTextProblem(version);
    if (problem) return refuse(this, 'version', problem);
    const [spigotJar] = usesSpigot && form.spigotJar.trim() !== '' ? typedPaths([form.spigotJar]) : [];
    if (usesSpigot && form.spigotJar.trim() !== '' && !spigotJar) return refuse(this, 'version', 'Type the full path of the Spigot JAR.');
    this.busy = 'change';
    this.status = null;
    try {
      await invoke('local_server_version', { version, worldId: worldIdFor(form.world), spigotJar: spigotJar ?? null });
      this.error = null;
      this.status = `The server is ready for Minecraft ${version}.`;
      return true;
    } catch (failure) {
      if (isNotAvailable(failure)) this.available = false;
      else refuse(this, 'version', errorText(failure));
      return false;
    } finally {
      this.busy = null;
    }
  }

  // The Spigot JAR from the file chooser; null when none was chosen.
  async pickSpigotJar(): Promise<string | null> {
    try {
      const picked = await choosePaths('Choose the Spigot JAR you built', false);
      return picked[0] ?? null;
    } catch (failure) {
      refuse(this, 'spigot', errorText(failure));
      return null;
    }
  }
}

export const serverVersion = new ServerVersionStore();
