import { afterEach, describe, expect, it, vi } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { HostingStatus } from '../src/bridge/server_records';
import { CHECK_DELAY_MS, offlineStatus, SharingStore } from '../src/stores/sharing.svelte';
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

const status = (change: Partial<HostingStatus>): HostingStatus => ({ ...offlineStatus(), ...change });

describe('the sharing panel store', () => {
  it('starts and stops, keeping the status the core answers', async () => {
    const fake = withCore({
      local_hosting_start: () => status({ configured: true, phase: 'connecting', host: 'friends.play.ruvohost.example' }),
      local_hosting_stop: () => status({ configured: true }),
    });
    const store = new SharingStore();
    expect(await store.start()).toBe(true);
    expect(store.status.phase).toBe('connecting');
    expect(await store.stop()).toBe(true);
    expect(store.status.phase).toBe('offline');
    expect(fake.calls.map((c) => c.command)).toEqual(['local_hosting_start', 'local_hosting_stop']);
  });

  it('shows a refused start beside the controls and a refused import beside the setup field', async () => {
    withCore({
      local_hosting_start: () => {
        throw 'Start your local server and wait for Running before sharing.';
      },
      local_hosting_import: () => {
        throw 'Choose a valid RUVO sharing setup file.';
      },
    });
    const store = new SharingStore();
    expect(await store.start()).toBe(false);
    expect([store.errorAt, store.error]).toEqual(['controls', 'Start your local server and wait for Running before sharing.']);
    expect(await store.importSetup()).toBe(false);
    expect([store.errorAt, store.error]).toEqual(['setup', 'Choose the sharing setup file to import.']);
    store.setupPath = ' /tmp/setup.json ';
    expect(await store.importSetup()).toBe(false);
    expect([store.errorAt, store.error]).toEqual(['setup', 'Choose a valid RUVO sharing setup file.']);
  });

  it('checks the name once typing pauses and drops the answer to an older text', async () => {
    vi.useFakeTimers();
    const answers: Record<string, (v: unknown) => void> = {};
    const fake = withCore({
      local_hosting_address_check: (args) => {
        const { name } = args as { name: string };
        return new Promise((resolve) => (answers[name] = resolve));
      },
    });
    const store = new SharingStore();
    store.typed('fri');
    store.typed('friends');
    await vi.advanceTimersByTimeAsync(CHECK_DELAY_MS);
    expect(fake.named('local_hosting_address_check').map((c) => c.args)).toEqual([{ name: 'friends' }]);
    store.typed('friendsx');
    answers.friends({ name: 'friends', available: true, current: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(store.availability).toBeNull();
    await vi.advanceTimersByTimeAsync(CHECK_DELAY_MS);
    answers.friendsx({ name: 'friendsx', available: true, current: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(store.availability?.name).toBe('friendsx');
    expect(store.checking).toBe(false);
  });

  it('puts a taken name at the name field and a reserved one in the status', async () => {
    let taken = true;
    withCore({
      local_hosting_address_reserve: () => {
        if (taken) throw 'This address is already taken. Choose another name.';
        return status({ configured: true, host: 'friends.play.ruvohost.example' });
      },
    });
    const store = new SharingStore();
    store.name = 'friends';
    expect(await store.reserve()).toBe(false);
    expect([store.errorAt, store.error]).toEqual(['name', 'This address is already taken. Choose another name.']);
    taken = false;
    expect(await store.reserve()).toBe(true);
    expect(store.error).toBeNull();
    expect(store.status.host).toBe('friends.play.ruvohost.example');
    expect(store.availability).toEqual({ name: 'friends', available: false, current: true });
  });

  it('hides the panel when the core has no sharing status', async () => {
    const cores: Record<string, Answer>[] = [
      {},
      {
        local_hosting_status: () => {
          throw 'local_hosting_status is not available in this version of RUVO.';
        },
      },
    ];
    for (const answers of cores) {
      withCore(answers);
      const store = new SharingStore();
      expect(await store.refresh()).toBe(false);
      expect(store.available).toBe(false);
      expect(store.error).toBeNull();
    }
  });

  it('keeps the panel through a failed poll, shows why, and clears it at the next good poll', async () => {
    let failing = true;
    withCore({
      local_hosting_status: () => {
        if (failing) throw 'The launcher did not answer in time.';
        return status({ configured: true, phase: 'online', host: 'friends.play.ruvohost.example' });
      },
    });
    const store = new SharingStore();
    expect(await store.refresh()).toBe(false);
    expect(store.available).toBe(true);
    expect([store.errorAt, store.error]).toEqual(['status', 'The launcher did not answer in time.']);
    failing = false;
    expect(await store.refresh()).toBe(true);
    expect(store.error).toBeNull();
    expect(store.status.phase).toBe('online');
  });
});

describe('the setup file', () => {
  it('takes the chosen path into the field and imports only when asked', async () => {
    const fake = withCore({
      'plugin:dialog|open': () => '/home/p/setup.json',
      local_hosting_import: () => status({ configured: true, host: 'friends.play.ruvohost.example' }),
    });
    const store = new SharingStore();
    await store.chooseSetup();
    expect(store.setupPath).toBe('/home/p/setup.json');
    expect(fake.named('local_hosting_import')).toEqual([]);
    expect(await store.importSetup()).toBe(true);
    expect(fake.named('local_hosting_import').map((c) => c.args)).toEqual([{ source: '/home/p/setup.json' }]);
    expect(store.status.host).toBe('friends.play.ruvohost.example');
  });
});
