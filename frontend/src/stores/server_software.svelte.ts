// The local server's software: which of the six runs it, Paper's beta builds when the installed
// version offers them, and the Spigot JAR the player built. The installation's progress shows in
// the polled console; its refusal stays beside the panel.

import { errorText, invoke } from '../bridge/client';
import { attempt, refuse } from '../lib/attempt';
import { choosePaths, dialogMissing, typedPaths } from '../lib/pack_files';

export const ENGINES = [
  { id: 'vanilla', label: 'Vanilla', hint: 'The official server, as Mojang publishes it.' },
  { id: 'paper', label: 'Paper', hint: 'Fast, with plugins.' },
  { id: 'spigot', label: 'Spigot', hint: 'Plugins; you build the JAR with BuildTools yourself.' },
  { id: 'fabric', label: 'Fabric', hint: 'Lightweight mods.' },
  { id: 'forge', label: 'Forge', hint: 'Mods, from the Forge installer.' },
  { id: 'neoforge', label: 'NeoForge', hint: 'Mods, from the NeoForge installer.' },
] as const;

export type EngineId = (typeof ENGINES)[number]['id'];

export function engineLabel(id: string | null | undefined): string {
  return ENGINES.find((engine) => engine.id === id)?.label ?? 'Vanilla';
}

export interface PaperChannels {
  stable: boolean;
  beta: boolean;
}

type Busy = 'install' | 'choose';

export class ServerSoftwareStore {
  engine = $state<EngineId>('paper');
  spigotJar = $state('');
  allowBeta = $state(false);
  channels = $state<PaperChannels | null>(null);
  available = $state(true);
  busy = $state<Busy | null>(null);
  error = $state<string | null>(null);
  errorAt = $state<string | null>(null);
  status = $state<string | null>(null);

  // The beta switch is offered only when the installed version has a beta build.
  get betaOffered(): boolean {
    return this.engine === 'paper' && this.channels?.beta === true;
  }

  async loadChannels(): Promise<void> {
    try {
      this.channels = await invoke('local_server_paper_channels');
    } catch {
      // Without an answer Paper installs its stable builds only.
      this.channels = null;
    }
  }

  async chooseJar(): Promise<void> {
    this.busy = 'choose';
    try {
      const [picked] = await choosePaths('Choose the Spigot server JAR you built', false);
      if (picked) this.spigotJar = picked;
    } catch (failure) {
      refuse(this, 'spigot', dialogMissing(errorText(failure)));
    } finally {
      this.busy = null;
    }
  }

  // The core checks everything itself; its refusal is what the player reads.
  async install(): Promise<boolean> {
    if (this.busy) return false;
    const engine = this.engine;
    const [spigotJar] = typedPaths([this.spigotJar]);
    this.status = null;
    const done = await attempt(
      this,
      'install',
      () =>
        invoke('local_server_software', {
          engine,
          spigotJar: engine === 'spigot' ? (spigotJar ?? null) : null,
          allowBeta: this.betaOffered && this.allowBeta,
        }),
      () => {
        this.available = false;
      },
      'install',
    );
    if (done) this.status = `${engineLabel(engine)} is installed. It runs from the next start.`;
    else if (!this.available) this.error = null;
    return done;
  }
}

export const serverSoftware = new ServerSoftwareStore();

