// The local server's automation: its plans (switches and the three schedule lists), the notice
// of the last automatic action, and the backups with a manual backup and a restore. The core
// checks the plans; its refusal stays beside the plans form.

import { errorText, invoke, isNotAvailable } from '../bridge/client';
import type { ServerBackup, ServerPlans, ServerSchedule } from '../bridge/records';
import { attempt } from '../lib/attempt';

export type ScheduleList = 'backups' | 'restarts' | 'messages';
type Busy = 'refresh' | 'save' | 'backup' | 'restore';

export const emptyPlans = (): ServerPlans => ({
  auto_share: false,
  let_friends_join: false,
  overview_auto_open: false,
  backups: [],
  restarts: [],
  messages: [],
});

// A new schedule with an id no list holds yet.
export function newSchedule(plans: ServerPlans, list: ScheduleList): ServerSchedule {
  const taken = new Set([...plans.backups, ...plans.restarts, ...plans.messages].map((s) => s.id));
  let n = 1;
  while (taken.has(`${list}-${n}`)) n += 1;
  return { id: `${list}-${n}`, enabled: true, mode: 'daily', minutes: 60, time: '04:00', message: '', announce: false, countdown: false };
}

export function backupSizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KiB', 'MiB', 'GiB', 'TiB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value.toFixed(1)} ${units[unit]}`;
}

export class ServerAutomationStore {
  plans = $state<ServerPlans>(emptyPlans());
  backups = $state<ServerBackup[]>([]);
  notice = $state<string | null>(null);
  available = $state(true);
  busy = $state<Busy | null>(null);
  error = $state<string | null>(null);
  errorAt = $state<string | null>(null);
  status = $state<string | null>(null);

  async refresh(): Promise<boolean> {
    return attempt(
      this,
      'refresh',
      async () => {
        const [plans, backups, notice] = await Promise.all([
          invoke('local_server_plans'),
          invoke('local_server_backups'),
          invoke('local_server_automation_status'),
        ]);
        this.plans = plans;
        this.backups = backups;
        this.notice = notice;
      },
      () => (this.available = false),
      'plans',
    );
  }

  addSchedule(list: ScheduleList): void {
    this.plans[list] = [...this.plans[list], newSchedule(this.plans, list)];
  }

  removeSchedule(list: ScheduleList, id: string): void {
    this.plans[list] = this.plans[list].filter((s) => s.id !== id);
  }

  async save(): Promise<boolean> {
    if (this.busy) return false;
    this.status = null;
    const plans = $state.snapshot(this.plans) as ServerPlans;
    const saved = await attempt(this, 'save', () => invoke('local_server_save_plans', { plans }), undefined, 'plans');
    if (saved) {
      this.errorAt = null;
      this.status = 'Plans saved.';
    }
    return saved;
  }

  async backupNow(): Promise<boolean> {
    return this.fileAction('backup', 'backups', async () => {
      await invoke('local_server_backup');
      return 'Backup taken.';
    });
  }

  // Asked only after the player confirmed: the server's files are replaced.
  async restore(id: string): Promise<boolean> {
    return this.fileAction('restore', `restore:${id}`, async () => {
      await invoke('local_server_restore', { id });
      return 'Backup restored. The server stays stopped.';
    });
  }

  private async fileAction(kind: Busy, place: string, work: () => Promise<string>): Promise<boolean> {
    if (this.busy) return false;
    this.status = null;
    const done = await attempt(this, kind, async () => {
      this.status = await work();
    }, undefined, place);
    if (done) this.errorAt = null;
    try {
      this.backups = await invoke('local_server_backups');
    } catch (failure) {
      if (!isNotAvailable(failure) && done) this.error = errorText(failure);
    }
    return done;
  }
}

export const serverAutomation = new ServerAutomationStore();
