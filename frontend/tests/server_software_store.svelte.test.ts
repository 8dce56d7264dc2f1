import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import { errorFor } from '../src/lib/attempt';
import { engineLabel, ServerSoftwareStore } from '../src/stores/server_software.svelte';
import { fakeBridge, type Answer } from './support/fake_bridge';

function withCore(answers: Record<string, Answer>) {
  const fake = fakeBridge(answers);
  useBridge(fake.bridge);
  return fake;
}

afterEach(() => useBridge(undefined));

describe('the software installation', () => {
  it.each([
    ['paper', ' /x/spigot.jar ', true, { beta: true }, { engine: 'paper', spigotJar: null, allowBeta: true }],
    ['paper', '', true, { beta: false }, { engine: 'paper', spigotJar: null, allowBeta: false }],
    ['spigot', ' /x/spigot.jar ', true, { beta: true }, { engine: 'spigot', spigotJar: '/x/spigot.jar', allowBeta: false }],
    ['spigot', '  ', false, { beta: true }, { engine: 'spigot', spigotJar: null, allowBeta: false }],
    ['forge', '/x/spigot.jar', true, { beta: true }, { engine: 'forge', spigotJar: null, allowBeta: false }],
  ] as const)('%s with jar %j and beta %s sends only what the software uses', async (engine, jar, beta, channels, sent) => {
    const fake = withCore({
      local_server_paper_channels: () => ({ stable: true, ...channels }),
      local_server_software: () => null,
    });
    const store = new ServerSoftwareStore();
    await store.loadChannels();
    store.engine = engine;
    store.spigotJar = jar;
    store.allowBeta = beta;
    expect(await store.install()).toBe(true);
    expect(fake.named('local_server_software')[0].args).toEqual(sent);
    expect(store.status).toBe(`${engineLabel(engine)} is installed. It runs from the next start.`);
  });

  it('keeps the core refusal beside the panel and clears it on the next success', async () => {
    let answer: () => unknown = () => {
      throw 'Choose the Spigot JAR you built with the official BuildTools first.';
    };
    withCore({ local_server_software: () => answer() });
    const store = new ServerSoftwareStore();
    store.engine = 'spigot';
    expect(await store.install()).toBe(false);
    expect(errorFor(store, 'install')).toBe('Choose the Spigot JAR you built with the official BuildTools first.');
    expect(store.status).toBeNull();
    answer = () => null;
    expect(await store.install()).toBe(true);
    expect(store.error).toBeNull();
  });

  it('offers no beta switch when the channels cannot be read', async () => {
    withCore({
      local_server_paper_channels: () => {
        throw 'Server configuration is missing.';
      },
    });
    const store = new ServerSoftwareStore();
    await store.loadChannels();
    expect(store.betaOffered).toBe(false);
    expect(store.error).toBeNull();
  });

  it('hides itself in a core without the command', async () => {
    withCore({
      local_server_software: () => {
        throw 'local_server_software is not available in this version of RUVO.';
      },
    });
    const store = new ServerSoftwareStore();
    expect(await store.install()).toBe(false);
    expect(store.available).toBe(false);
    expect(store.error).toBeNull();
  });
});
