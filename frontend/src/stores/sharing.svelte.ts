// Public sharing of the local server: the phase and message the core reports (polled, since
// sharing sends no events), start and stop, the import of a sharing setup, and the reserved
// address with the name checked as it is typed. Refusals stay beside what caused them: the name
// field, the setup field, or the controls.

import { errorText, invoke, isNotAvailable } from '../bridge/client';
import type { AddressAvailability, HostingStatus } from '../bridge/server_records';
import { attempt, refuse } from '../lib/attempt';
import { dialogMissing } from '../lib/pack_files';

type Busy = 'start' | 'stop' | 'import' | 'reserve' | 'sync';

export const offlineStatus = (): HostingStatus => ({
  configured: false,
  phase: 'offline',
  host: null,
  local_port: 25566,
  message: null,
});

export const CHECK_DELAY_MS = 300;

export function phaseText(phase: HostingStatus['phase']): string {
  switch (phase) {
    case 'connecting':
      return 'Connecting to the relay…';
    case 'online':
      return 'Online: friends can join';
    case 'error':
      return 'Sharing stopped with an error';
    default:
      return 'Not shared';
  }
}

// A core built without sharing: the command has no body, or the shell does not know it.
function hasNoSharing(failure: unknown): boolean {
  return isNotAvailable(failure) || errorText(failure) === 'Command local_hosting_status not found';
}

export class SharingStore {
  status = $state<HostingStatus>(offlineStatus());
  available = $state(true);
  busy = $state<Busy | null>(null);
  error = $state<string | null>(null);
  errorAt = $state<string | null>(null);
  name = $state('');
  availability = $state<AddressAvailability | null>(null);
  checking = $state(false);
  setupPath = $state('');

  #checks = 0;
  #timer: ReturnType<typeof setTimeout> | null = null;

  // Only a core without sharing hides the panel; any other failed poll is shown at the status
  // and the next good one takes it away.
  async refresh(): Promise<boolean> {
    try {
      this.status = await invoke('local_hosting_status');
      this.available = true;
      if (this.errorAt === 'status') this.error = null;
      return true;
    } catch (failure) {
      if (hasNoSharing(failure)) this.available = false;
      else refuse(this, 'status', errorText(failure));
      return false;
    }
  }

  // The reservation the address service holds, copied into the setup when there is one.
  async sync(): Promise<boolean> {
    return this.#answer('sync', () => invoke('local_hosting_address_sync'), 'sync');
  }

  async start(): Promise<boolean> {
    return this.#answer('start', () => invoke('local_hosting_start'), 'controls');
  }

  async stop(): Promise<boolean> {
    return this.#answer('stop', () => invoke('local_hosting_stop'), 'controls');
  }

  async importSetup(): Promise<boolean> {
    const source = this.setupPath.trim();
    if (!source) {
      this.error = 'Choose the sharing setup file to import.';
      this.errorAt = 'setup';
      return false;
    }
    return this.#answer('import', () => invoke('local_hosting_import', { source }), 'setup');
  }

  // The file dialog for the setup; its path goes into the field, the import stays a separate step.
  async chooseSetup(): Promise<void> {
    try {
      const chosen = await invoke('plugin:dialog|open', { title: 'Choose a sharing setup file' });
      if (typeof chosen === 'string') this.setupPath = chosen;
    } catch (failure) {
      this.error = dialogMissing(errorText(failure));
      this.errorAt = 'setup';
    }
  }

  async reserve(): Promise<boolean> {
    const name = this.name.trim();
    if (!name) return false;
    this.#cancelCheck();
    const reserved = await this.#answer('reserve', () => invoke('local_hosting_address_reserve', { name }), 'name');
    if (reserved) this.availability = { name, available: false, current: true };
    return reserved;
  }

  // The name as typed: checked once typing pauses; an answer to an older text is dropped.
  typed(name: string): void {
    this.name = name;
    this.availability = null;
    if (this.errorAt === 'name') this.error = null;
    this.#cancelCheck();
    if (!name.trim()) return;
    this.#timer = setTimeout(() => void this.check(), CHECK_DELAY_MS);
  }

  async check(): Promise<boolean> {
    const name = this.name.trim();
    const ticket = ++this.#checks;
    this.checking = true;
    try {
      const answer = await invoke('local_hosting_address_check', { name });
      if (ticket !== this.#checks) return false;
      this.availability = answer;
      if (this.errorAt === 'name') this.error = null;
      return true;
    } catch (failure) {
      if (ticket !== this.#checks) return false;
      return attempt(this, null, () => Promise.reject(failure), undefined, 'name');
    } finally {
      if (ticket === this.#checks) this.checking = false;
    }
  }

  dispose(): void {
    this.#cancelCheck();
  }

  #cancelCheck(): void {
    if (this.#timer) clearTimeout(this.#timer);
    this.#timer = null;
    this.#checks += 1;
    this.checking = false;
  }

  async #answer(kind: Busy, call: () => Promise<HostingStatus>, place: string): Promise<boolean> {
    if (this.busy) return false;
    return attempt(
      this,
      kind,
      async () => {
        this.status = await call();
      },
      undefined,
      place,
    );
  }
}

export const sharing = new SharingStore();
