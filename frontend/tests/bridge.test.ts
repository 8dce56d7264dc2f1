import { afterEach, describe, expect, it } from 'vitest';
import { CommandError, errorText, invoke, listen, useBridge } from '../src/bridge/client';
import { fakeBridge } from './support/fake_bridge';

afterEach(() => useBridge(undefined));

describe('invoke', () => {
  it('sends the camelCase arguments and answers the value', async () => {
    const fake = fakeBridge({ clear_launch_caches: () => ({ cleared: ['Natives (1.20.1)'] }) });
    useBridge(fake.bridge);
    await expect(invoke('clear_launch_caches', { versionId: '1.20.1' })).resolves.toEqual({ cleared: ['Natives (1.20.1)'] });
    expect(fake.calls).toEqual([{ command: 'clear_launch_caches', args: { versionId: '1.20.1' } }]);
  });

  it('sends an empty object for a command without arguments', async () => {
    const fake = fakeBridge({ get_minecraft_running: () => false });
    useBridge(fake.bridge);
    await invoke('get_minecraft_running');
    expect(fake.calls[0].args).toEqual({});
  });

  it('turns a rejection into a CommandError carrying the core text and value', async () => {
    const failure = { message: 'LAUNCH_CANCELLED', logs: [], analysis: { title: 'Start cancelled', detail: '', suggestions: [] }, version_id: '1.20.1' };
    useBridge(fakeBridge({ launch_minecraft: () => Promise.reject(failure), kill_minecraft: () => Promise.reject('No game is running.') }).bridge);
    const refused = await invoke('launch_minecraft', { accountId: 'a', versionId: '1.20.1', modsDir: null, modLoader: null, preparationGeneration: 1 }).catch((e) => e);
    expect(refused).toBeInstanceOf(CommandError);
    expect(refused.text).toBe('LAUNCH_CANCELLED');
    expect(refused.value).toBe(failure);
    const text = await invoke('kill_minecraft').catch((e: CommandError) => e.text);
    expect(text).toBe('No game is running.');
  });

  it('refuses with a clear text when the page has no bridge', async () => {
    await expect(invoke('get_settings')).rejects.toThrow('The launcher bridge is not available on this page.');
  });
});

describe('errorText', () => {
  it.each([
    ['a text', 'Unsafe file name: a/b', 'Unsafe file name: a/b'],
    ['a record with a message', { message: 'Account not found. Please sign in again.' }, 'Account not found. Please sign in again.'],
    ['an Error', new Error('boom'), 'boom'],
    ['anything else', { code: 3 }, '{"code":3}'],
  ])('reads %s', (_name, value, text) => expect(errorText(value)).toBe(text));
});

describe('listen', () => {
  it('hands the payload alone to the handler and stops on unlisten', async () => {
    const fake = fakeBridge({});
    useBridge(fake.bridge);
    const seen: string[][] = [];
    const stop = await listen('launch:log-batch', (lines) => seen.push(lines));
    fake.emit('launch:log-batch', ['a', 'b']);
    stop();
    await Promise.resolve();
    fake.emit('launch:log-batch', ['c']);
    expect(seen).toEqual([['a', 'b']]);
  });
});
