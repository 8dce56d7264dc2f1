import { afterEach, describe, expect, it } from 'vitest';
import { useBridge, type ShellBridge } from '../src/bridge/client';
import { AccountsStore } from '../src/stores/accounts.svelte';
import { InstancesStore } from '../src/stores/instances.svelte';
import { LaunchStore } from '../src/stores/launch.svelte';
import { settled } from './support/fake_bridge';

// A bridge whose subscriptions stay unanswered until released, recording what goes out in order.
function holdingBridge(answers: Record<string, unknown>) {
  const sent: string[] = [];
  const waiting: (() => void)[] = [];
  const bridge: ShellBridge = {
    invoke: async (command) => {
      sent.push(command);
      if (!(command in answers)) throw `Command ${command} not found`;
      return answers[command];
    },
    listen: (event) => {
      sent.push(`listen ${event}`);
      return new Promise((resolve) => waiting.push(() => resolve(async () => {})));
    },
    emit: async () => null,
    convertFileSrc: (path) => path,
  };
  return { bridge, sent, release: () => waiting.splice(0).forEach((answer) => answer()) };
}

const cases = [
  {
    name: 'launch',
    connect: () => new LaunchStore().connect(),
    answers: { get_minecraft_running: false, get_runtime_launch_logs: [] },
    reads: ['get_minecraft_running', 'get_runtime_launch_logs'],
  },
  {
    name: 'accounts',
    connect: () => new AccountsStore().connect(),
    answers: { list_accounts: { accounts: [], active_account_id: null } },
    reads: ['list_accounts'],
  },
  {
    name: 'game directories',
    connect: () => new InstancesStore().connect(),
    answers: { get_game_instances: { instances: [], active_id: null } },
    reads: ['get_game_instances'],
  },
];

afterEach(() => useBridge(undefined));

describe('the first screen stores', () => {
  it.each(cases)('$name: reads go out after the subscriptions, without waiting for their answers', async (c) => {
    const fake = holdingBridge(c.answers);
    useBridge(fake.bridge);
    let connected = false;
    const connecting = c.connect().then(() => (connected = true));
    await settled();
    const firstRead = fake.sent.indexOf(c.reads[0]);
    expect(firstRead).toBeGreaterThan(0);
    expect(fake.sent.slice(0, firstRead).every((call) => call.startsWith('listen '))).toBe(true);
    expect(fake.sent.slice(firstRead)).toEqual(c.reads);
    // Connected only once the subscriptions are taken as well.
    expect(connected).toBe(false);
    fake.release();
    await connecting;
    expect(connected).toBe(true);
  });
});
