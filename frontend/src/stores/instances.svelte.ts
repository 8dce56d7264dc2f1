// The game directories: the list, the active one, and the changes the player makes. Any window's
// change arrives as "game-instance:changed" and is read again here.

import { errorText, invoke, listen } from '../bridge/client';
import type { GameInstance, InstancesConfig } from '../bridge/records';
import { refuse } from '../lib/attempt';
import { gameDirProblem, gameDirRefusal, labelProblem } from '../lib/field_checks';

export class InstancesStore {
  config = $state<InstancesConfig>({ active_id: '', instances: [] });
  error = $state<string | null>(null);
  // "add", "rename:<id>" or null for the list.
  errorAt = $state<string | null>(null);
  revision = $state(0);
  // False until the list was first read (or failed to be).
  loaded = $state(false);
  private listening = false;

  get active(): GameInstance | null {
    return this.config.instances.find((instance) => instance.id === this.config.active_id) ?? this.config.instances[0] ?? null;
  }

  async connect(): Promise<void> {
    // The subscription's call goes out before the read's, which the core answers after taking it;
    // the read does not wait for that answer.
    let subscribed: Promise<unknown> = Promise.resolve();
    if (!this.listening) {
      this.listening = true;
      subscribed = listen('game-instance:changed', () => void this.refresh());
    }
    await Promise.all([subscribed, this.refresh()]);
  }

  async refresh(): Promise<void> {
    try {
      this.apply(await invoke('get_game_instances'));
    } catch (failure) {
      this.error = errorText(failure);
    } finally {
      this.loaded = true;
    }
  }

  add(name: string, path: string): Promise<boolean> {
    const known = this.config.instances.map((instance) => instance.path);
    const problem = labelProblem(name) ?? gameDirProblem(path, known);
    if (problem) return Promise.resolve(refuse(this, 'add', problem));
    return this.change(() => invoke('add_game_instance', { name, path }), 'add');
  }

  rename(id: string, name: string): Promise<boolean> {
    const problem = labelProblem(name);
    if (problem) return Promise.resolve(refuse(this, `rename:${id}`, problem));
    return this.change(() => invoke('rename_game_instance', { id, name }), `rename:${id}`);
  }

  remove(id: string): Promise<boolean> {
    return this.change(() => invoke('remove_game_instance', { id }));
  }

  select(id: string): Promise<boolean> {
    return this.change(() => invoke('set_active_game_instance', { id }));
  }

  private async change(action: () => Promise<InstancesConfig>, place: string | null = null): Promise<boolean> {
    try {
      this.apply(await action());
      this.error = null;
      return true;
    } catch (failure) {
      return refuse(this, place, gameDirRefusal(errorText(failure)));
    }
  }

  private apply(config: InstancesConfig): void {
    this.config = config;
    this.revision++;
  }
}


export const instances = new InstancesStore();
