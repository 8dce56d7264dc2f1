import { describe, expect, it } from 'vitest';
import { runningOperations, sectionStorageKey, ServerSectionStore, type RunningParts } from '../src/stores/server_sections.svelte';

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
  };
}

describe('the section shown', () => {
  it('starts at the console, keeps the one chosen, and reads it back in a new page', () => {
    const storage = memoryStorage();
    expect(new ServerSectionStore(storage).current).toBe('console');
    new ServerSectionStore(storage).choose('automation');
    expect(storage.items.get(sectionStorageKey)).toBe('automation');
    expect(new ServerSectionStore(storage).current).toBe('automation');
  });

  it.each([['no-such-section'], [''], ['Console']])('takes the console for a stored %j', (stored) => {
    expect(new ServerSectionStore(memoryStorage({ [sectionStorageKey]: stored })).current).toBe('console');
  });

  it('still switches when the page refuses its storage', () => {
    const refusing = {
      getItem: () => {
        throw new Error('SecurityError');
      },
      setItem: () => {
        throw new Error('QuotaExceededError');
      },
    };
    const sections = new ServerSectionStore(refusing);
    sections.choose('content');
    expect(sections.current).toBe('content');
  });

  it('steps round the ends of the row', () => {
    const sections = new ServerSectionStore(memoryStorage());
    expect(sections.step(-1)).toBe('sharing');
    expect(sections.step(1)).toBe('console');
    expect(sections.step(2)).toBe('worlds');
  });
});

describe('what runs now', () => {
  const idle: RunningParts = {
    phase: 'stopped', server: null, version: null, software: null, worlds: null, backups: null, content: null, sharing: null,
  };

  it.each<[Partial<RunningParts>, string[]]>([
    [{}, []],
    [{ phase: 'running' }, []],
    [{ phase: 'starting', server: 'start' }, ['Starting the server']],
    [{ phase: 'installing' }, ['Installing the server']],
    [{ version: 'change' }, ['Changing the version']],
    [{ backups: 'restore', content: 'install' }, ['Restoring a backup', 'Installing content']],
    // Reading, saving a form or looking a name up is no operation to wait for.
    [{ backups: 'refresh', content: 'refresh', server: 'command', worlds: 'refresh' }, []],
  ])('names %j as %j', (parts, words) => {
    expect(runningOperations({ ...idle, ...parts })).toEqual(words);
  });
});
