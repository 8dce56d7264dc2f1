import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { NetworkPreference, NetworkStatus } from '../src/bridge/server_records';
import { NetworkStore, PORT_REFUSAL, parsePort } from '../src/stores/sharing_network.svelte';
import { fakeBridge, type Answer } from './support/fake_bridge';

function withCore(answers: Record<string, Answer>) {
  const fake = fakeBridge(answers);
  useBridge(fake.bridge);
  return fake;
}

afterEach(() => useBridge(undefined));

const statusWith = (preference: NetworkPreference): NetworkStatus => ({
  preference,
  active: 'tunnel',
  direct_ready: false,
  message: 'Checking direct connection availability…',
  methods: [],
});

// A core that keeps the saved preference and answers the status with it.
function storingCore(stored: NetworkPreference) {
  return withCore({
    local_hosting_network_status: () => statusWith(stored),
    local_hosting_network_save: (args) => {
      Object.assign(stored, (args as { preference: NetworkPreference }).preference);
      return null;
    },
  });
}

describe('the connection controls store', () => {
  it('follows the stored preference until the player edits, and saves the stored port for every mode but a forwarded one', async () => {
    const fake = storingCore({ mode: 'auto', port: 30000 });
    const store = new NetworkStore();
    await store.refresh();
    expect([store.mode, store.port, store.edited]).toEqual(['auto', '30000', false]);

    store.choose('tunnel');
    await store.refresh();
    expect(store.mode).toBe('tunnel');
    expect(await store.save()).toBe(true);
    expect(fake.named('local_hosting_network_save').at(-1)?.args).toEqual({ preference: { mode: 'tunnel', port: 30000 } });
    expect([store.edited, store.saved]).toEqual([false, true]);

    store.choose('existing');
    store.typedPort(' 31000 ');
    expect(store.saved).toBe(false);
    expect(await store.save()).toBe(true);
    expect(fake.named('local_hosting_network_save').at(-1)?.args).toEqual({ preference: { mode: 'existing', port: 31000 } });
    expect([store.mode, store.port]).toEqual(['existing', '31000']);
  });

  it('drops a status answer that a save overtook', async () => {
    let answerOld: (status: NetworkStatus) => void = () => {};
    let first = true;
    withCore({
      local_hosting_network_status: () => {
        if (!first) return statusWith({ mode: 'tunnel', port: 25567 });
        first = false;
        return new Promise((resolve) => (answerOld = resolve));
      },
      local_hosting_network_save: () => null,
    });
    const store = new NetworkStore();
    const polled = store.refresh();
    store.choose('tunnel');
    expect(await store.save()).toBe(true);
    answerOld(statusWith({ mode: 'auto', port: 25567 }));
    expect(await polled).toBe(false);
    expect([store.mode, store.status?.preference.mode]).toEqual(['tunnel', 'tunnel']);
  });

  it('refuses a forwarded port the core would not take without asking it', async () => {
    const fake = storingCore({ mode: 'auto', port: 25567 });
    const store = new NetworkStore();
    await store.refresh();
    store.choose('existing');
    for (const typed of ['80', '1023', '65536', '99999', 'abc', '', '3e4', '-2000']) {
      store.typedPort(typed);
      expect(await store.save(), typed).toBe(false);
      expect([store.errorAt, store.error], typed).toEqual(['preference', PORT_REFUSAL]);
    }
    expect(fake.named('local_hosting_network_save')).toEqual([]);
    expect([parsePort('1024'), parsePort('65535')]).toEqual([1024, 65535]);
    // A bad port typed for a forwarding does not block another mode, which keeps the stored port.
    store.choose('auto');
    expect(store.error).toBeNull();
    expect(await store.save()).toBe(true);
    expect(fake.named('local_hosting_network_save')[0].args).toEqual({ preference: { mode: 'auto', port: 25567 } });
  });

  it('shows a refused save at the controls and a refused check at its button, keeping the edit', async () => {
    const refusal = 'Direct connections are unavailable until DNS and public IPv4 are ready.';
    const fake = withCore({
      local_hosting_network_status: () => statusWith({ mode: 'auto', port: 25567 }),
      local_hosting_network_save: () => {
        throw refusal;
      },
      local_hosting_network_check: () => {
        throw 'Your account changed. Try again.';
      },
    });
    const store = new NetworkStore();
    await store.refresh();
    store.choose('upnp');
    expect(await store.save()).toBe(false);
    expect([store.errorAt, store.error, store.mode, store.edited]).toEqual(['preference', refusal, 'upnp', true]);
    await store.refresh();
    expect(store.mode).toBe('upnp');

    expect(await store.check()).toBe(false);
    expect([store.errorAt, store.error]).toEqual(['check', 'Your account changed. Try again.']);
    expect(fake.named('local_hosting_network_check')[0].args).toEqual({ resetFailures: true });
  });

  it('shows an unreadable preference file until the status reads again', async () => {
    let broken = false;
    withCore({
      local_hosting_network_status: () => {
        if (broken) throw 'Invalid connection preference.';
        return statusWith({ mode: 'auto', port: 25567 });
      },
    });
    const store = new NetworkStore();
    expect(await store.refresh()).toBe(true);
    broken = true;
    expect(await store.refresh()).toBe(false);
    expect(store.statusError).toBe('Invalid connection preference.');
    broken = false;
    expect(await store.refresh()).toBe(true);
    expect(store.statusError).toBeNull();
  });
});
