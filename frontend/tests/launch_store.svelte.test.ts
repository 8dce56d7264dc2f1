import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import { LaunchStore } from '../src/stores/launch.svelte';
import { fakeBridge, settled } from './support/fake_bridge';

const request = { accountId: 'uuid-1', versionId: '1.20.1', modsDir: null, modLoader: 'vanilla' };

function launcher(launchAnswer: () => unknown) {
  const fake = fakeBridge({
    get_minecraft_running: () => false,
    get_runtime_launch_logs: () => [],
    begin_launch_preparation: () => 7,
    launch_minecraft: launchAnswer,
    cancel_launch_preparation: () => null,
    kill_minecraft: () => null,
  });
  useBridge(fake.bridge);
  return fake;
}

afterEach(() => useBridge(undefined));

describe('a launch', () => {
  it('passes the generation it began with, follows the stages and runs until the exit event', async () => {
    let answer: (value: null) => void = () => {};
    const fake = launcher(() => new Promise((resolve) => (answer = resolve)));
    const store = new LaunchStore();
    await store.connect();
    const started = store.launch(request);
    await settled();
    expect(fake.named('launch_minecraft')[0].args).toEqual({ ...request, preparationGeneration: 7 });
    expect(store.phase).toBe('preparing');

    fake.emit('launch:progress', { message: 'Checking libraries...', progress: 0.1 });
    expect(store.stage).toEqual({ index: 4, name: 'Libraries' });
    fake.emit('launch:log', '─── [4/7] Libraries ──────');
    fake.emit('launch:log-batch', ['[12:00:00] game line', '[STDERR] warning']);
    expect(store.log.length).toBe(3);

    answer(null);
    await started;
    expect(store.phase).toBe('running');
    fake.emit('minecraft:exit', null);
    expect(store.phase).toBe('exited');
  });

  it('shows a crash with its diagnosis', async () => {
    const fake = launcher(() => null);
    const store = new LaunchStore();
    await store.connect();
    await store.launch(request);
    const report = {
      message: 'Minecraft exited unexpectedly with exit code 1. This indicates a crash.',
      logs: ['line'],
      analysis: { title: 'Out of memory', detail: 'The game ran out of memory.', suggestions: ['Give it more'], action: { type: 'IncreaseRam' } },
      version_id: '1.20.1',
    };
    fake.emit('minecraft:crash', report);
    expect(store.phase).toBe('crashed');
    expect(store.report).toEqual(report);
  });

  it('tells a cancelled start from a failed one', async () => {
    launcher(() => Promise.reject({ message: 'LAUNCH_CANCELLED', logs: [], analysis: { title: 'Start cancelled', detail: 'Preparation was stopped.', suggestions: [] }, version_id: '1.20.1' }));
    const cancelled = new LaunchStore();
    await cancelled.launch(request);
    expect(cancelled.phase).toBe('cancelled');
    expect(cancelled.error).toBeNull();

    const failure = { message: 'Account not found. Please sign in again.', logs: ['[ERROR] Account not found. Please sign in again.'], analysis: { title: 'Launch failed', detail: 'x', suggestions: [] }, version_id: '1.20.1' };
    launcher(() => Promise.reject(failure));
    const failed = new LaunchStore();
    await failed.launch(request);
    expect(failed.phase).toBe('failed');
    expect(failed.error).toBe('Account not found. Please sign in again.');
    expect(failed.report).toEqual(failure);
  });

  it('keeps a refused start without a record as its text', async () => {
    launcher(() => Promise.reject('Minecraft is already running. Close it before starting another instance.'));
    const store = new LaunchStore();
    await store.launch(request);
    expect(store.phase).toBe('failed');
    expect(store.report).toBeNull();
    expect(store.error).toBe('Minecraft is already running. Close it before starting another instance.');
  });

  it('cancels only while preparing and stops only while running', async () => {
    let answer: (value: null) => void = () => {};
    const fake = launcher(() => new Promise((resolve) => (answer = resolve)));
    const store = new LaunchStore();
    await store.stop();
    expect(fake.named('kill_minecraft')).toHaveLength(0);
    const started = store.launch(request);
    await settled();
    await store.cancel();
    expect(fake.named('cancel_launch_preparation')).toHaveLength(1);
    answer(null);
    await started;
    await store.stop();
    expect(fake.named('kill_minecraft')).toHaveLength(1);
  });

  it('picks up a game that runs already, with its kept log', async () => {
    const fake = fakeBridge({ get_minecraft_running: () => true, get_runtime_launch_logs: () => ['a', 'b'] });
    useBridge(fake.bridge);
    const store = new LaunchStore();
    await store.connect();
    expect(store.phase).toBe('running');
    expect(store.log.slice(0, 10)).toEqual(['a', 'b']);
  });

  it('counts the log for views that only ask whether there is one, and empties it at the next start', async () => {
    launcher(() => null);
    const store = new LaunchStore();
    store.appendLines(['kept from the last game', 'and its last line']);
    expect(store.phase).toBe('idle');
    expect(store.logLength).toBe(2);
    await store.launch(request);
    expect(store.logLength).toBe(0);
  });
});
