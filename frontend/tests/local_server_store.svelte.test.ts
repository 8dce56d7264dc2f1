import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type {
  CommandHints,
  LocalServerConfig,
  LocalServerPhase,
  LocalServerStatus,
} from '../src/bridge/server_records';
import { LocalServerStore, pollIntervalMs, type InstallForm } from '../src/stores/local_server.svelte';
import { fakeBridge, settled, type Answer } from './support/fake_bridge';

const config: LocalServerConfig = {
  id: 's-0123456789abcdef',
  name: 'Test',
  version: '1.20.1',
  memory_mb: 1024,
  java_major: 17,
  jar_sha1: 'a'.repeat(40),
  port: 25566,
  engine: 'vanilla',
  runtime: null,
};

function status(phase: LocalServerPhase, logs: string[] = [], extra: Partial<LocalServerStatus> = {}): LocalServerStatus {
  return { phase, installed: phase === 'not-installed' ? null : config, message: null, logs, file_busy: false, ...extra };
}

const notAvailable = (name: string) => () => {
  throw `${name} is not available in this version of RUVO.`;
};

function withCore(answers: Record<string, Answer>) {
  const fake = fakeBridge(answers);
  useBridge(fake.bridge);
  return fake;
}

// An answer the test hands out when it chooses.
function held<T>() {
  let release: (value: T) => void = () => {};
  const promise = new Promise<T>((done) => (release = done));
  return { answer: () => promise, release };
}

const form = (extra: Partial<InstallForm> = {}): InstallForm => ({
  name: 'My Server',
  version: '1.20.1',
  memoryMb: 2048,
  eulaAccepted: true,
  ownerWhitelisted: true,
  ownerAdmin: false,
  ...extra,
});

afterEach(() => {
  useBridge(undefined);
  vi.useRealTimers();
});

describe('polling the server while its screen is shown', () => {
  beforeEach(() => vi.useFakeTimers());

  it('asks at once, then about once a second, one call at a time, and stops when hidden', async () => {
    const answer = held<LocalServerStatus>();
    const core = withCore({ local_server_status: answer.answer, local_server_command_hints: () => ({ source: '', suggestions: [], usage: '' }) });
    const store = new LocalServerStore();
    store.show();
    expect(core.named('local_server_status')).toHaveLength(1);
    // An answer that takes long holds the next poll back.
    await vi.advanceTimersByTimeAsync(pollIntervalMs * 3);
    expect(core.named('local_server_status')).toHaveLength(1);

    answer.release(status('stopped'));
    await vi.advanceTimersByTimeAsync(0);
    expect(store.phase).toBe('stopped');
    await vi.advanceTimersByTimeAsync(pollIntervalMs);
    expect(core.named('local_server_status')).toHaveLength(2);

    store.hide();
    await vi.advanceTimersByTimeAsync(pollIntervalMs * 5);
    expect(core.named('local_server_status')).toHaveLength(2);
  });

  it('keeps one chain of polls when the screen is left and shown again during a poll', async () => {
    const answer = held<LocalServerStatus>();
    const core = withCore({ local_server_status: answer.answer, local_server_command_hints: () => ({ source: '', suggestions: [], usage: '' }) });
    const store = new LocalServerStore();
    store.show();
    store.hide();
    store.show();
    expect(core.named('local_server_status')).toHaveLength(1);
    answer.release(status('stopped'));
    await vi.advanceTimersByTimeAsync(pollIntervalMs * 3);
    expect(core.named('local_server_status')).toHaveLength(4);
    store.hide();
  });

  it('stops asking when the core has no local server', async () => {
    const core = withCore({ local_server_status: notAvailable('local_server_status'), local_server_command_hints: notAvailable('local_server_command_hints') });
    const store = new LocalServerStore();
    store.show();
    await vi.advanceTimersByTimeAsync(pollIntervalMs * 3);
    expect(core.named('local_server_status')).toHaveLength(1);
    expect(store.available.status).toBe(false);
    expect(store.pollError).toBeNull();
    store.hide();
  });

  it('keeps a refused save on the screen while the polls go on', async () => {
    withCore({
      local_server_status: () => status('running'),
      local_server_command_hints: () => ({ source: '', suggestions: [], usage: '' }),
      local_server_save_settings: () => {
        throw 'Stop the server and wait for it to finish before changing its files.';
      },
    });
    const store = new LocalServerStore();
    store.show();
    await vi.advanceTimersByTimeAsync(0);
    expect(await store.saveSettings('Test', 1024)).toBe(false);
    await vi.advanceTimersByTimeAsync(pollIntervalMs * 3);
    expect(store.error).toBe('Stop the server and wait for it to finish before changing its files.');
    expect(store.errorAt).toBe('settings');
    store.hide();
  });
});

describe('the status the screen shows', () => {
  it('does not let a poll sent before a start put the old phase back', async () => {
    const poll = held<LocalServerStatus>();
    const core = withCore({ local_server_status: poll.answer, local_server_start: () => status('starting', ['Starting…']) });
    const store = new LocalServerStore();
    const polled = store.refresh();
    expect(await store.start()).toBe(true);
    poll.release(status('stopped'));
    await polled;
    expect(store.phase).toBe('starting');
    expect(core.named('local_server_start')).toHaveLength(1);

    // A poll sent after the start is taken as usual.
    core.answers.local_server_status = () => status('running', ['Starting…', 'Done']);
    await store.refresh();
    expect(store.phase).toBe('running');
  });

  it('redraws the console only when its lines changed, and empties it on Clear', async () => {
    let lines = ['a', 'b'];
    const core = withCore({
      local_server_status: () => status('running', lines),
      local_server_clear_logs: () => {
        lines = [];
        return null;
      },
    });
    const store = new LocalServerStore();
    await store.refresh();
    const drawn = store.logVersion;
    expect(store.log.slice(0, 10)).toEqual(['a', 'b']);
    await store.refresh();
    expect(store.logVersion).toBe(drawn);

    // The ring dropped its oldest line and took a new one: same length, other lines.
    lines = ['b', 'c'];
    await store.refresh();
    expect(store.log.slice(0, 10)).toEqual(['b', 'c']);
    expect(store.logVersion).toBeGreaterThan(drawn);

    expect(await store.clearConsole()).toBe(true);
    expect(store.log.length).toBe(0);
    expect(core.named('local_server_status')).toHaveLength(4);
  });

  it('offers Start and Stop by the phase, and install only while there is no server', async () => {
    const cases: { given: LocalServerStatus; start: boolean; stop: boolean; install: boolean }[] = [
      { given: status('not-installed'), start: false, stop: false, install: true },
      { given: status('error', [], { installed: null, message: 'Server configuration is invalid.' }), start: false, stop: false, install: true },
      { given: status('installing', [], { installed: null, file_busy: true }), start: false, stop: false, install: false },
      { given: status('stopped'), start: true, stop: false, install: false },
      { given: status('error', [], { message: 'Server exited with exit code: 1. Check the console.' }), start: true, stop: false, install: false },
      { given: status('stopped', [], { file_busy: true }), start: false, stop: false, install: false },
      { given: status('starting'), start: false, stop: true, install: false },
      { given: status('running'), start: false, stop: true, install: false },
      { given: status('stopping'), start: false, stop: false, install: false },
    ];
    for (const { given, start, stop, install } of cases) {
      withCore({ local_server_status: () => given });
      const store = new LocalServerStore();
      await store.refresh();
      expect({ phase: given.phase, start: store.canStart, stop: store.canStop, install: store.needsInstall }).toEqual({
        phase: given.phase,
        start,
        stop,
        install,
      });
    }
  });

  it('shows a refused start in the core’s words and keeps the status', async () => {
    withCore({
      local_server_status: () => status('stopped'),
      local_server_start: () => {
        throw 'The server is busy with a backup or restart.';
      },
    });
    const store = new LocalServerStore();
    await store.refresh();
    expect(await store.start()).toBe(false);
    expect(store.error).toBe('The server is busy with a backup or restart.');
    expect(store.errorAt).toBeNull();
    expect(store.busy).toBeNull();
    expect(store.phase).toBe('stopped');
  });
});

describe('installing a server', () => {
  it('refuses at the form before asking the core', async () => {
    const cases: { given: Partial<InstallForm>; text: string }[] = [
      // The EULA comes first, as in the core, even when the name is wrong too.
      { given: { eulaAccepted: false, name: '' }, text: 'Read and accept the Minecraft EULA before installing a server.' },
      { given: { name: '   ' }, text: 'Choose a server name with 1–48 characters.' },
      { given: { name: 'é'.repeat(49) }, text: 'Choose a server name with 1–48 characters.' },
      { given: { name: 'Tab\there' }, text: 'Choose a server name with 1–48 characters.' },
      { given: { version: '' }, text: 'Choose a Minecraft release.' },
      { given: { version: '1_20' }, text: 'Invalid Minecraft version.' },
      { given: { version: 'x'.repeat(33) }, text: 'Invalid Minecraft version.' },
      { given: { memoryMb: 511 }, text: 'Choose 512–8192 MB of memory.' },
      { given: { memoryMb: 8193 }, text: 'Choose 512–8192 MB of memory.' },
      { given: { memoryMb: 1024.5 }, text: 'Choose 512–8192 MB of memory.' },
    ];
    const core = withCore({});
    for (const { given, text } of cases) {
      const store = new LocalServerStore();
      expect(await store.install(form(given))).toBe(false);
      expect({ given, error: store.error, at: store.errorAt }).toEqual({ given, error: text, at: 'install' });
    }
    expect(core.calls).toHaveLength(0);
  });

  it('sends the form and takes the answer; an operator only together with the whitelist', async () => {
    const core = withCore({ local_server_install: () => status('stopped', ['Server installed. Start it when you are ready.']) });
    const store = new LocalServerStore();
    // 48 letters of two bytes each are 48 characters.
    expect(await store.install(form({ name: 'é'.repeat(48), version: ' 1.20.1 ', memoryMb: 512, ownerWhitelisted: false, ownerAdmin: true }))).toBe(true);
    expect(core.named('local_server_install')[0].args).toEqual({
      name: 'é'.repeat(48),
      version: '1.20.1',
      memoryMb: 512,
      eulaAccepted: true,
      ownerWhitelisted: false,
      ownerAdmin: false,
    });
    expect(store.phase).toBe('stopped');
    expect(store.log.slice(0, 5)).toEqual(['Server installed. Start it when you are ready.']);
  });

  it('shows the installer’s refusal at the form', async () => {
    withCore({
      local_server_install: () => {
        throw 'A local server already exists. Its files and world will be kept.';
      },
    });
    const store = new LocalServerStore();
    expect(await store.install(form())).toBe(false);
    expect(store.errorAt).toBe('install');
    expect(store.error).toBe('A local server already exists. Its files and world will be kept.');
  });
});

describe('the console and its suggestions', () => {
  const hints = (usage: string): CommandHints => ({ source: 'Built-in syntax hints', suggestions: [], usage });

  it('keeps only the answer to the latest text typed', async () => {
    const first = held<CommandHints>();
    withCore({ local_server_command_hints: (args) => ((args as { input: string }).input === 'ti' ? first.answer() : hints('time <set|add|query> <value>')) });
    const store = new LocalServerStore();
    const older = store.loadHints('ti');
    await store.loadHints('time ');
    first.release(hints('tell <player> <message>'));
    await older;
    expect(store.hints?.usage).toBe('time <set|add|query> <value>');
  });

  it('leaves out what the core has no body for, without an error', async () => {
    const core = withCore({
      local_server_command_hints: notAvailable('local_server_command_hints'),
      local_server_command: notAvailable('local_server_command'),
      local_server_generate_hints: notAvailable('local_server_generate_hints'),
      local_server_open_overview: notAvailable('local_server_open_overview'),
      local_server_start: notAvailable('local_server_start'),
      local_server_install: notAvailable('local_server_install'),
    });
    const store = new LocalServerStore();
    await store.loadHints('');
    expect(await store.start()).toBe(false);
    expect(await store.install(form())).toBe(false);
    expect(await store.send('say hi')).toBe(false);
    expect(await store.generateHints()).toBe(false);
    expect(await store.openOverview()).toBe(false);
    expect(store.available).toEqual({
      status: true,
      install: false,
      start: false,
      command: false,
      hints: false,
      generate: false,
      overview: false,
    });
    expect(store.error).toBeNull();
    // Once known to be missing, the hints are not asked for again.
    await store.loadHints('say');
    expect(core.named('local_server_command_hints')).toHaveLength(1);
  });

  it('sends a command as typed and shows a refusal at the console', async () => {
    const core = withCore({
      local_server_command: () => {
        throw 'Wait until your server is Running before sending commands.';
      },
    });
    const store = new LocalServerStore();
    expect(await store.send('   ')).toBe(false);
    expect(core.calls).toHaveLength(0);
    expect(await store.send(' /say hi ')).toBe(false);
    expect(core.named('local_server_command')[0].args).toEqual({ command: ' /say hi ' });
    expect(store.errorAt).toBe('console');
    expect(store.error).toBe('Wait until your server is Running before sending commands.');
    await settled();
  });
});
