// The one local server: the status polled about once a second while its screen is shown, the
// console as a log view reads it, and the install, start, stop, settings, console commands and
// command suggestions. The core sends no events for the server; everything comes by polling.

import { errorText, invoke, isNotAvailable } from '../bridge/client';
import type { CommandHints, LocalServerPhase, LocalServerStatus } from '../bridge/server_records';
import { attempt, refuse } from '../lib/attempt';
import { LogBuffer } from '../lib/log_buffer';

export const pollIntervalMs = 1000;
export const minMemoryMb = 512;
export const maxMemoryMb = 8192;
const maxNameCharacters = 48;

export interface InstallForm {
  name: string;
  version: string;
  memoryMb: number;
  eulaAccepted: boolean;
  ownerWhitelisted: boolean;
  ownerAdmin: boolean;
}

// Calls whose row may still lack a body in this core: the page leaves out what needs them.
export type OptionalCall = 'status' | 'install' | 'start' | 'command' | 'hints' | 'generate' | 'overview';

const phaseWords: Record<LocalServerPhase, string> = {
  'not-installed': 'Not installed',
  installing: 'Installing',
  starting: 'Starting',
  running: 'Running',
  stopping: 'Stopping',
  stopped: 'Stopped',
  error: 'Error',
};

export function phaseLabel(phase: LocalServerPhase | undefined): string {
  return phase ? (phaseWords[phase] ?? phase) : 'Reading the server…';
}

// The core's own rules, asked before the core is: its texts where it has them.
export function serverNameProblem(name: string): string | null {
  const characters = [...name];
  const control = characters.some((c) => {
    const code = c.codePointAt(0) ?? 0;
    return code <= 0x1f || (code >= 0x7f && code <= 0x9f);
  });
  if (name.trim() === '' || characters.length > maxNameCharacters || control) return 'Choose a server name with 1–48 characters.';
  return null;
}

export function versionProblem(version: string): string | null {
  if (version === '') return 'Choose a Minecraft release.';
  return /^[A-Za-z0-9.-]{1,32}$/.test(version) ? null : 'Invalid Minecraft version.';
}

export function memoryProblem(memoryMb: number): string | null {
  if (!Number.isInteger(memoryMb) || memoryMb < minMemoryMb || memoryMb > maxMemoryMb) return 'Choose 512–8192 MB of memory.';
  return null;
}

function sameLines(a: readonly string[], b: readonly string[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = a.length - 1; i >= 0; i--) if (a[i] !== b[i]) return false;
  return true;
}

export class LocalServerStore {
  status = $state<LocalServerStatus | null>(null);
  error = $state<string | null>(null);
  // "install", "settings", "console" or null for the server's controls.
  errorAt = $state<string | null>(null);
  busy = $state<string | null>(null);
  // The last poll's failure; apart from `error`, so a poll never hides a refusal the player is reading.
  pollError = $state<string | null>(null);
  notice = $state<string | null>(null);
  hints = $state<CommandHints | null>(null);
  available = $state<Record<OptionalCall, boolean>>({
    status: true,
    install: true,
    start: true,
    command: true,
    hints: true,
    generate: true,
    overview: true,
  });
  readonly log = new LogBuffer(1000);
  logVersion = $state(0);

  private shownLines: string[] = [];
  private shown = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private polling = false;
  // A poll answer is dropped when an action answered after the poll was sent: a poll sent
  // before a start must not put "stopped" back over the start's "starting".
  private actionsAnswered = 0;
  private hintsAsked = 0;
  private pollWatchers = new Set<() => void>();

  get phase(): LocalServerPhase | undefined {
    return this.status?.phase;
  }

  get installed() {
    return this.status?.installed ?? null;
  }

  get needsInstall(): boolean {
    return this.status !== null && this.status.installed === null && this.status.phase !== 'installing';
  }

  get canStart(): boolean {
    return this.installed !== null && (this.phase === 'stopped' || this.phase === 'error') && !this.status?.file_busy;
  }

  get canStop(): boolean {
    return this.phase === 'starting' || this.phase === 'running';
  }

  get running(): boolean {
    return this.phase === 'running';
  }

  // Polling runs from `show` until `hide`, one call at a time.
  show(): void {
    if (this.shown) return;
    this.shown = true;
    void this.poll();
    void this.loadHints('');
  }

  // Called after every status poll, for what the core reports beside the status; the answer is
  // a function that ends the watch.
  watchPolls(watcher: () => void): () => void {
    this.pollWatchers.add(watcher);
    return () => this.pollWatchers.delete(watcher);
  }

  hide(): void {
    this.shown = false;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  async refresh(): Promise<boolean> {
    const answeredBefore = this.actionsAnswered;
    try {
      const status = await invoke('local_server_status');
      if (answeredBefore === this.actionsAnswered) this.take(status);
      this.pollError = null;
      return true;
    } catch (failure) {
      if (isNotAvailable(failure)) this.lacks('status');
      else this.pollError = errorText(failure);
      return false;
    }
  }

  start(): Promise<boolean> {
    return this.statusCall('start', () => invoke('local_server_start'), null, () => this.lacks('start'));
  }

  stop(): Promise<boolean> {
    return this.statusCall('stop', () => invoke('local_server_stop'));
  }

  async clearConsole(): Promise<boolean> {
    const done = await attempt(this, 'clear', () => this.changing(invoke('local_server_clear_logs')));
    if (done) await this.refresh();
    return done;
  }

  install(form: InstallForm): Promise<boolean> {
    if (!form.eulaAccepted) return Promise.resolve(refuse(this, 'install', 'Read and accept the Minecraft EULA before installing a server.'));
    const version = form.version.trim();
    const problem = serverNameProblem(form.name) ?? versionProblem(version) ?? memoryProblem(form.memoryMb);
    if (problem) return Promise.resolve(refuse(this, 'install', problem));
    return this.statusCall(
      'install',
      () =>
        invoke('local_server_install', {
          name: form.name,
          version,
          memoryMb: form.memoryMb,
          eulaAccepted: true,
          ownerWhitelisted: form.ownerWhitelisted,
          ownerAdmin: form.ownerWhitelisted && form.ownerAdmin,
        }),
      'install',
      () => this.lacks('install'),
    );
  }

  async saveSettings(name: string, memoryMb: number): Promise<boolean> {
    const problem = serverNameProblem(name) ?? memoryProblem(memoryMb);
    if (problem) return refuse(this, 'settings', problem);
    const done = await attempt(
      this,
      'save',
      async () => {
        await this.changing(invoke('local_server_save_settings', { properties: {}, memoryMb, name }));
        this.notice = 'Settings saved.';
      },
      undefined,
      'settings',
    );
    if (done) await this.refresh();
    return done;
  }

  // A console line; the command's answer shows in the console with the next poll.
  async send(command: string): Promise<boolean> {
    if (command.trim() === '') return false;
    return attempt(this, 'command', () => this.changing(invoke('local_server_command', { command })), () => this.lacks('command'), 'console');
  }

  // Suggestions for the typed text; an answer to older text is dropped.
  async loadHints(input: string): Promise<void> {
    if (!this.available.hints) return;
    const asked = ++this.hintsAsked;
    try {
      const hints = await invoke('local_server_command_hints', { input });
      if (asked === this.hintsAsked) this.hints = hints;
    } catch (failure) {
      if (isNotAvailable(failure)) this.lacks('hints');
      // Without an installed server there is nothing to suggest; the console shows why.
      else if (asked === this.hintsAsked) this.hints = null;
    }
  }

  async generateHints(): Promise<boolean> {
    const done = await attempt(this, 'generate', () => invoke('local_server_generate_hints'), () => this.lacks('generate'), 'console');
    if (done) this.notice = 'Command suggestions now come from the installed server.';
    return done;
  }

  openOverview(): Promise<boolean> {
    return attempt(this, 'overview', () => invoke('local_server_open_overview'), () => this.lacks('overview'));
  }

  private lacks(call: OptionalCall): void {
    this.available = { ...this.available, [call]: false };
    if (call === 'hints') this.hints = null;
  }

  private async poll(): Promise<void> {
    this.timer = null;
    // Shown again while the last poll is still out: that poll goes on as the one chain.
    if (this.polling) return;
    this.polling = true;
    try {
      await this.refresh();
    } finally {
      this.polling = false;
    }
    for (const watcher of this.pollWatchers) watcher();
    if (this.shown && this.timer === null && this.available.status) this.timer = setTimeout(() => void this.poll(), pollIntervalMs);
  }

  private statusCall(
    kind: string,
    call: () => Promise<LocalServerStatus>,
    place: string | null = null,
    onNotAvailable?: () => void,
  ): Promise<boolean> {
    this.notice = null;
    return attempt(
      this,
      kind,
      async () => {
        this.take(await this.changing(call()));
      },
      onNotAvailable,
      place,
    );
  }

  // An action that changed the server: polls sent before its answer show the old state.
  private async changing<T>(call: Promise<T>): Promise<T> {
    const answer = await call;
    this.actionsAnswered++;
    return answer;
  }

  private take(status: LocalServerStatus): void {
    this.status = status;
    if (!sameLines(this.shownLines, status.logs)) {
      this.shownLines = status.logs;
      this.log.clear();
      this.log.append(status.logs);
      this.logVersion = this.log.version;
    }
  }
}

export const localServer = new LocalServerStore();
