import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import { ACTIVE_WORLD, NEW_WORLD, ServerVersionStore } from '../src/stores/server_version.svelte';
import { fakeBridge, type Answer } from './support/fake_bridge';

function withCore(answers: Record<string, Answer>) {
  const fake = fakeBridge(answers);
  useBridge(fake.bridge);
  return fake;
}

afterEach(() => useBridge(undefined));

describe('the version change', () => {
  // The core tells the active world (no key) from a new one (an empty id).
  it.each([
    [ACTIVE_WORLD, false, '', { version: '26.2', worldId: null, spigotJar: null }],
    [NEW_WORLD, false, '', { version: '26.2', worldId: '', spigotJar: null }],
    ['world-0011223344556677', false, '/tmp/spigot.jar', { version: '26.2', worldId: 'world-0011223344556677', spigotJar: null }],
    [ACTIVE_WORLD, true, ' /tmp/spigot.jar ', { version: '26.2', worldId: null, spigotJar: '/tmp/spigot.jar' }],
  ])('world %j, Spigot %s', async (world, usesSpigot, spigotJar, args) => {
    const fake = withCore({ local_server_version: () => null });
    const store = new ServerVersionStore();
    expect(await store.change({ version: ' 26.2 ', world, spigotJar }, usesSpigot)).toBe(true);
    expect(fake.named('local_server_version')[0].args).toEqual(args);
    expect(store.status).toBe('The server is ready for Minecraft 26.2.');
  });

  it('keeps the core’s refusal and asks nothing for a version the core would refuse', async () => {
    const fake = withCore({
      local_server_version: () => {
        throw 'Unmanaged plugins or mods need a separate compatibility check. Move them to a backup before changing Minecraft versions.';
      },
    });
    const store = new ServerVersionStore();
    expect(await store.change({ version: '1.21 4', world: ACTIVE_WORLD, spigotJar: '' }, false)).toBe(false);
    expect(store.error).toBe('Invalid Minecraft version.');
    expect(fake.named('local_server_version')).toHaveLength(0);
    expect(await store.change({ version: '26.2', world: ACTIVE_WORLD, spigotJar: '' }, false)).toBe(false);
    expect(store.error).toContain('Unmanaged plugins or mods');
    expect(store.errorAt).toBe('version');
    expect(store.busy).toBeNull();
  });
});
