// The local server's automation: its plans (switches and the three schedule lists), the notice
// of the last automatic action, and the backups with a manual backup and a restore. The core
// checks the plans; its refusal stays beside the plans form. The three are read apart, so that a
// plans file that does not read leaves the backups and their restore in reach.

import { errorText, invoke, isNotAvailable } from '../bridge/client';
import type { ServerBackup, ServerPlans, ServerSchedule } from '../bridge/server_records';
import { act, attempt } from '../lib/attempt';
import { formatBytes } from '../lib/pack_files';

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
  return formatBytes(bytes, { oneDecimal: true });
}

export class ServerAutomationStore {
  plans = $state<ServerPlans>(emptyPlans());
  backups = $state<ServerBackup[]>([]);
  notice = $state<string | null>(null);
  available = $state(true);
  backupsAvailable = $state(true);
  busy = $state<Busy | null>(null);
  error = $state<string | null>(null);
  errorAt = $state<string | null>(null);
  status = $state<string | null>(null);
  // The panel the status belongs to: the plans' or the backups'.
  statusAt = $state<'plans' | 'backups'>('plans');
  // Why the plans or the backup list could not be read; apart from `error`, an action's refusal.
  plansError = $state<string | null>(null);
  backupsError = $state<string | null>(null);

  async refresh(): Promise<boolean> {
    this.busy = 'refresh';
    try {
      const [plans, backups] = await Promise.all([this.loadPlans(), this.loadBackups(), this.readNotice()]);
      return plans && backups;
    } finally {
      this.busy = null;
    }
  }

  // The core keeps the notice in memory and changes it on its own (a scheduled backup ended):
  // read with every status poll. A failed read keeps the last one.
  async readNotice(): Promise<void> {
    try {
      this.notice = await invoke('local_server_automation_status');
    } catch {
      // The notice only informs; the plans and backups say what is wrong.
    }
  }

  async loadPlans(): Promise<boolean> {
    try {
      this.plans = await invoke('local_server_plans');
      this.plansError = null;
      return true;
    } catch (failure) {
      if (isNotAvailable(failure)) this.available = false;
      else this.plansError = errorText(failure);
      return false;
    }
  }

  async loadBackups(): Promise<boolean> {
    try {
      this.backups = await invoke('local_server_backups');
      this.backupsError = null;
      return true;
    } catch (failure) {
      if (isNotAvailable(failure)) this.backupsAvailable = false;
      else this.backupsError = errorText(failure);
      return false;
    }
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
      this.statusAt = 'plans';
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

  private fileAction(kind: Busy, place: string, work: () => Promise<string>): Promise<boolean> {
    const shownOnBackups = async () => {
      const text = await work();
      this.statusAt = 'backups';
      return text;
    };
    return act(this, kind, place, shownOnBackups, () => this.loadBackups());
  }
}

export const serverAutomation = new ServerAutomationStore();
