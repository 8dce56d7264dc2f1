// The connection beside the tunnel: the stored preference as the player edits it, and what the
// network check reports (polled, since the check sends no events). A refused save stays at the
// connection controls, a refused check at its button, an unreadable status above both.

import { errorText, invoke } from '../bridge/client';
import type { NetworkMethod, NetworkMode, NetworkStatus } from '../bridge/server_records';
import { attempt, refuse } from '../lib/attempt';

type Busy = 'save' | 'check';

export const NETWORK_MODES: readonly { mode: NetworkMode; label: string }[] = [
  { mode: 'auto', label: 'Automatic' },
  { mode: 'upnp', label: 'UPnP' },
  { mode: 'natpmp', label: 'NAT-PMP' },
  { mode: 'existing', label: 'A port forwarded by hand' },
  { mode: 'tunnel', label: 'Tunnel only' },
];

export const DEFAULT_DIRECT_PORT = 25567;
export const PORT_REFUSAL = 'Enter a port from 1024 to 65535.';

export function activeText(active: NetworkStatus['active']): string {
  switch (active) {
    case 'upnp':
      return 'Direct, through UPnP';
    case 'natpmp':
      return 'Direct, through NAT-PMP';
    case 'existing':
      return 'Direct, through the forwarded port';
    case 'offline':
      return 'Not shared';
    default:
      return 'Tunnel';
  }
}

export function methodName(id: NetworkMethod['id']): string {
  return NETWORK_MODES.find((m) => m.mode === id)?.label ?? id;
}

// The port as typed, when the core would take it.
export function parsePort(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d{1,5}$/.test(trimmed)) return null;
  const port = Number(trimmed);
  return port >= 1024 && port <= 65535 ? port : null;
}

export class NetworkStore {
  status = $state<NetworkStatus | null>(null);
  statusError = $state<string | null>(null);
  mode = $state<NetworkMode>('auto');
  port = $state(String(DEFAULT_DIRECT_PORT));
  // The player changed the controls since the last save: polls no longer reset them.
  edited = $state(false);
  saved = $state(false);
  busy = $state<Busy | null>(null);
  error = $state<string | null>(null);
  errorAt = $state<string | null>(null);

  // Only the latest status request is applied: a poll sent before a save must not bring the old
  // preference back into the controls.
  #asked = 0;

  async refresh(): Promise<boolean> {
    const ticket = ++this.#asked;
    try {
      const status = await invoke('local_hosting_network_status');
      if (ticket !== this.#asked) return false;
      this.status = status;
      this.statusError = null;
      if (!this.edited) {
        this.mode = status.preference.mode;
        this.port = String(status.preference.port);
      }
      return true;
    } catch (failure) {
      if (ticket === this.#asked) this.statusError = errorText(failure);
      return false;
    }
  }

  choose(mode: NetworkMode): void {
    this.mode = mode;
    this.#changed();
  }

  typedPort(text: string): void {
    this.port = text;
    this.#changed();
  }

  async save(): Promise<boolean> {
    if (this.busy) return false;
    // The port only means something for a forwarding made by hand; otherwise the stored one stays.
    const port = this.mode === 'existing' ? parsePort(this.port) : (this.status?.preference.port ?? DEFAULT_DIRECT_PORT);
    if (port === null) return refuse(this, 'preference', PORT_REFUSAL);
    const preference = { mode: this.mode, port };
    const ok = await attempt(this, 'save', () => invoke('local_hosting_network_save', { preference }), undefined, 'preference');
    if (!ok) return false;
    this.edited = false;
    this.saved = true;
    await this.refresh();
    return true;
  }

  async check(): Promise<boolean> {
    if (this.busy) return false;
    const ok = await attempt(this, 'check', () => invoke('local_hosting_network_check', { resetFailures: true }), undefined, 'check');
    if (ok) await this.refresh();
    return ok;
  }

  #changed(): void {
    this.edited = true;
    this.saved = false;
    if (this.errorAt === 'preference') this.error = null;
  }
}

export const sharingNetwork = new NetworkStore();
