// The state of the one launch the page follows: preparing with its stages, running, ended by an
// exit or a crash, and the live log. Fed by the launch events; commands start, cancel and stop it.

import { CommandError, errorText, invoke, listen } from '../bridge/client';
import type { CrashReport } from '../bridge/crash_records';
import { LogBuffer } from '../lib/log_buffer';
import { stageOf, type Stage } from '../lib/stages';

export type LaunchPhase = 'idle' | 'preparing' | 'running' | 'exited' | 'crashed' | 'failed' | 'cancelled';

export interface LaunchRequest {
  accountId: string;
  versionId: string;
  modsDir: string | null;
  modLoader: string | null;
}

const cancelledText = 'LAUNCH_CANCELLED';

export class LaunchStore {
  phase = $state<LaunchPhase>('idle');
  progress = $state(0);
  message = $state('');
  stage = $state<Stage>({ index: 0, name: 'Preparing' });
  report = $state<CrashReport | null>(null);
  error = $state<string | null>(null);
  busy = $state(false);
  logVersion = $state(0);
  // The buffer is not reactive: views that only ask whether there is a log read this.
  logLength = $state(0);
  readonly log = new LogBuffer();
  private listening = false;

  get active(): boolean {
    return this.phase === 'preparing' || this.phase === 'running';
  }

  async connect(): Promise<void> {
    if (this.listening) return;
    this.listening = true;
    const subscribed = Promise.all([
      listen('launch:progress', (payload) => this.onProgress(payload.message, payload.progress)),
      listen('launch:log', (line) => this.appendLines([line])),
      listen('launch:log-batch', (lines) => this.appendLines(lines)),
      listen('minecraft:exit', () => this.onExit()),
      listen('minecraft:crash', (report) => this.onCrash(report)),
    ]);
    // A game started before this page was loaded. The subscriptions' calls went out first, so the
    // core has taken them before it answers these; no answer waits for another.
    const read = Promise.all([invoke('get_minecraft_running'), invoke('get_runtime_launch_logs')]);
    const [, [running, lines]] = await Promise.all([subscribed, read]);
    if (lines.length > 0 && this.log.length === 0) this.appendLines(lines);
    if (running && this.phase === 'idle') this.phase = 'running';
  }

  onProgress(message: string, progress: number): void {
    if (this.phase !== 'preparing') return;
    this.message = message;
    this.progress = progress;
    this.stage = stageOf(progress, message);
  }

  appendLines(lines: readonly string[]): void {
    this.log.append(lines);
    this.logVersion = this.log.version;
    this.logLength = this.log.length;
  }

  onExit(): void {
    if (this.phase === 'running' || this.phase === 'preparing') this.phase = 'exited';
  }

  onCrash(report: CrashReport): void {
    this.report = report;
    this.phase = 'crashed';
  }

  async launch(request: LaunchRequest): Promise<void> {
    if (this.active) return;
    this.reset();
    this.phase = 'preparing';
    try {
      const generation = await invoke('begin_launch_preparation');
      await invoke('launch_minecraft', { ...request, preparationGeneration: generation });
      // The game may already have ended (and said so) before the answer arrived.
      if (this.phase === 'preparing') this.phase = 'running';
    } catch (failure) {
      this.onLaunchRefused(failure);
    }
  }

  private onLaunchRefused(failure: unknown): void {
    const value = failure instanceof CommandError ? failure.value : failure;
    const text = errorText(value);
    if (text === cancelledText) {
      this.phase = 'cancelled';
      return;
    }
    if (value && typeof value === 'object' && 'analysis' in value) this.report = value as CrashReport;
    this.error = text;
    this.phase = 'failed';
  }

  async cancel(): Promise<void> {
    if (this.phase !== 'preparing') return;
    await this.runAction(() => invoke('cancel_launch_preparation'));
  }

  async stop(): Promise<void> {
    if (this.phase !== 'running') return;
    await this.runAction(() => invoke('kill_minecraft'));
  }

  dismiss(): void {
    if (!this.active) this.reset();
  }

  private reset(): void {
    this.phase = 'idle';
    this.progress = 0;
    this.message = '';
    this.stage = { index: 0, name: 'Preparing' };
    this.report = null;
    this.error = null;
    this.log.clear();
    this.logVersion = this.log.version;
    this.logLength = 0;
  }

  private async runAction(action: () => Promise<unknown>): Promise<void> {
    this.busy = true;
    try {
      await action();
    } catch (failure) {
      this.error = errorText(failure);
    } finally {
      this.busy = false;
    }
  }
}

export const launch = new LaunchStore();
