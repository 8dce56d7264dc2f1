import { afterEach, describe, expect, it, vi } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { ServerBackup, ServerPlans } from '../src/bridge/server_records';
import { LocalServerStore, pollIntervalMs } from '../src/stores/local_server.svelte';
import { backupSizeText, emptyPlans, newSchedule, ServerAutomationStore } from '../src/stores/server_automation.svelte';
import { fakeBridge, type Answer } from './support/fake_bridge';

function withCore(answers: Record<string, Answer>) {
  const fake = fakeBridge(answers);
  useBridge(fake.bridge);
  return fake;
}

afterEach(() => {
  useBridge(undefined);
  vi.useRealTimers();
});

const backup = (id: string, label = 'Manual backup'): ServerBackup => ({
  id, created: '2026-06-10T12:00:00+00:00', version: '1.21.4', engine: 'vanilla', bytes: 2048, files: 3, label,
});

describe('the automation plans', () => {
  it('loads plans, backups and the notice, and saves the plans as edited', async () => {
    let stored: ServerPlans = emptyPlans();
    const fake = withCore({
      local_server_plans: () => stored,
      local_server_backups: () => [backup('b-1')],
      local_server_automation_status: () => 'Scheduled backup finished.',
      local_server_save_plans: (args) => {
        stored = (args as { plans: ServerPlans }).plans;
        return null;
      },
    });
    const store = new ServerAutomationStore();
    expect(await store.refresh()).toBe(true);
    expect(store.notice).toBe('Scheduled backup finished.');
    expect(store.backups.map((b) => b.id)).toEqual(['b-1']);

    store.addSchedule('restarts');
    store.addSchedule('restarts');
    store.plans.auto_share = true;
    expect(await store.save()).toBe(true);
    expect(stored.auto_share).toBe(true);
    expect(stored.restarts.map((s) => s.id)).toEqual(['restarts-1', 'restarts-2']);
    expect(store.status).toBe('Plans saved.');
    expect(fake.named('local_server_save_plans')).toHaveLength(1);
  });

  it('keeps the core refusal beside the plans and the edit in place', async () => {
    withCore({ local_server_save_plans: () => Promise.reject('Use HH:MM for a daily schedule.') });
    const store = new ServerAutomationStore();
    store.addSchedule('backups');
    store.plans.backups[0].time = '24:00';
    expect(await store.save()).toBe(false);
    expect(store.error).toBe('Use HH:MM for a daily schedule.');
    expect(store.errorAt).toBe('plans');
    expect(store.plans.backups[0].time).toBe('24:00');
  });

  it('gives a new schedule an id that no list holds', () => {
    const plans = emptyPlans();
    plans.messages = [newSchedule(plans, 'backups')];
    expect(newSchedule(plans, 'backups').id).toBe('backups-2');
  });
});

describe('reading apart', () => {
  const unreadable = 'Could not read server data: syntax error while parsing value - invalid literal; last read: \'{x\'';

  it.each([
    ['the plans', { local_server_plans: () => Promise.reject(unreadable) }, unreadable, null],
    ['the backups', { local_server_backups: () => Promise.reject(unreadable) }, null, unreadable],
  ])('keeps the rest when %s cannot be read', async (_what, failing, plansError, backupsError) => {
    withCore({
      local_server_plans: () => ({ ...emptyPlans(), auto_share: true }),
      local_server_backups: () => [backup('b-1'), backup('b-2')],
      local_server_automation_status: () => 'The interrupted restore needs review. Previous data was not found.',
      ...failing,
    });
    const store = new ServerAutomationStore();
    expect(await store.refresh()).toBe(false);
    expect(store.available).toBe(true);
    expect(store.plansError).toBe(plansError);
    expect(store.backupsError).toBe(backupsError);
    expect(store.plans.auto_share).toBe(plansError === null);
    expect(store.backups.map((b) => b.id)).toEqual(backupsError === null ? ['b-1', 'b-2'] : []);
    expect(store.notice).toBe('The interrupted restore needs review. Previous data was not found.');
    expect(store.error).toBeNull();
  });

  it('reads the notice again with every status poll of the server', async () => {
    vi.useFakeTimers();
    let notice: string | null = null;
    const fake = withCore({
      local_server_status: () => ({ phase: 'running', installed: null, logs: [], message: null, file_busy: true }),
      local_server_command_hints: () => ({ source: '', suggestions: [], usage: '' }),
      local_server_automation_status: () => notice,
    });
    const server = new LocalServerStore();
    const store = new ServerAutomationStore();
    const unwatch = server.watchPolls(() => void store.readNotice());
    server.show();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.notice).toBeNull();
    notice = 'Scheduled backup finished.';
    await vi.advanceTimersByTimeAsync(pollIntervalMs);
    expect(store.notice).toBe('Scheduled backup finished.');
    const asked = fake.named('local_server_automation_status').length;
    expect(asked).toBe(fake.named('local_server_status').length);

    unwatch();
    notice = 'Scheduled restart finished.';
    await vi.advanceTimersByTimeAsync(pollIntervalMs * 2);
    server.hide();
    expect(fake.named('local_server_automation_status')).toHaveLength(asked);
  });
});

describe('the backups', () => {
  it('takes a backup and restores one, listing again after each', async () => {
    let list = [backup('b-1')];
    const fake = withCore({
      local_server_backup: () => {
        list = [backup('b-2'), ...list];
        return null;
      },
      local_server_backups: () => list,
      local_server_restore: () => null,
    });
    const store = new ServerAutomationStore();
    expect(await store.backupNow()).toBe(true);
    expect(store.backups.map((b) => b.id)).toEqual(['b-2', 'b-1']);
    expect(await store.restore('b-1')).toBe(true);
    expect(fake.named('local_server_restore')[0].args).toEqual({ id: 'b-1' });
    expect(store.status).toBe('Backup restored. The server stays stopped.');
  });

  it('shows a refused restore at its row', async () => {
    withCore({
      local_server_restore: () => Promise.reject('Stop the server before restoring a backup.'),
      local_server_backups: () => [backup('b-1')],
    });
    const store = new ServerAutomationStore();
    expect(await store.restore('b-1')).toBe(false);
    expect(store.error).toBe('Stop the server before restoring a backup.');
    expect(store.errorAt).toBe('restore:b-1');
  });

  it.each([
    [512, '512 B'],
    [2048, '2.0 KiB'],
    [5 * 1024 * 1024, '5.0 MiB'],
  ])('writes %d bytes as %s', (bytes, text) => {
    expect(backupSizeText(bytes)).toBe(text);
  });
});
