import { describe, expect, it } from 'vitest';
import { latestRelease, readCatalogue, visibleVersions } from '../src/lib/catalogue';
import { LogBuffer } from '../src/lib/log_buffer';
import { percent, stageOf } from '../src/lib/stages';
import { checkDraft, fieldNamed } from '../src/stores/settings.svelte';

describe('stages', () => {
  it.each([
    ['Loading version manifest...', 0.01, 1],
    ['Loading version 1.20.1...', 0.03, 2],
    ['Resolving Fabric Loader...', 0.045, 2],
    ['Downloading Minecraft 1.20.1.jar...', 0.06, 3],
    ['Resolving Forge...', 0.07, 3],
    ['Checking libraries...', 0.1, 4],
    ['Downloading libraries (3/88)', 0.3, 4],
    ['Loading asset index...', 0.52, 5],
    ['Assets already cached...', 0.91, 6],
    ['Searching for Java...', 0.94, 7],
    ['Minecraft started!', 1.0, 7],
  ])('%s (%f) is stage %i', (message, progress, index) => expect(stageOf(progress, message).index).toBe(index));

  it('clamps the percentage', () => {
    expect([percent(-1), percent(0.333), percent(2), percent(Number.NaN)]).toEqual([0, 33, 100, 0]);
  });
});

describe('the catalogue', () => {
  const document = {
    latest: { release: '1.21.1', snapshot: '24w14a' },
    versions: [
      { id: '1.21.1', type: 'release', releaseTime: '2024-08-08T12:00:00+00:00', image: 'https://ruvo.example/a.png' },
      { id: '24w14a', type: 'snapshot' },
      { id: 'b1.7.3', type: 'old_beta' },
      { id: '1.21.1', type: 'release' },
      { id: '', type: 'release' },
      'junk',
    ],
  };

  it('reads each id once, with its kind and artwork', () => {
    expect(readCatalogue(document)).toEqual([
      { id: '1.21.1', kind: 'release', releaseTime: '2024-08-08T12:00:00+00:00', artwork: 'https://ruvo.example/a.png' },
      { id: '24w14a', kind: 'snapshot', releaseTime: null, artwork: null },
      { id: 'b1.7.3', kind: 'old', releaseTime: null, artwork: null },
    ]);
    expect(latestRelease(document)).toBe('1.21.1');
  });

  it('shows releases unless asked for more', () => {
    const list = readCatalogue(document);
    expect(visibleVersions(list, false, false).map((v) => v.id)).toEqual(['1.21.1']);
    expect(visibleVersions(list, true, true).map((v) => v.id)).toEqual(['1.21.1', '24w14a', 'b1.7.3']);
  });

  it.each([null, 3, {}, { versions: {} }])('reads nothing from %j', (value) => expect(readCatalogue(value)).toEqual([]));
});

describe('the log buffer', () => {
  it('keeps order across batches and drops the oldest past its capacity', () => {
    const log = new LogBuffer(100);
    for (let i = 0; i < 15; i++) log.append(Array.from({ length: 10 }, (_, j) => `line ${i * 10 + j}`));
    expect(log.length).toBeLessThanOrEqual(100);
    expect(log.slice(log.length - 1, log.length)).toEqual(['line 149']);
    expect(log.droppedCount + log.length).toBe(150);
  });

  it('finds lines regardless of case', () => {
    const log = new LogBuffer();
    log.append(['Loading', 'java.lang.OutOfMemoryError', 'done', 'another outofmemory']);
    expect(log.search('OUTOFMEMORY')).toEqual([1, 3]);
    expect(log.search('')).toEqual([]);
  });
});

describe('settings checks', () => {
  const base = { ram_gb: 4, java_major_version: undefined } as never;
  it('names the field a core error is about', () => {
    const record = { ram_gb: 4, java_executable: 'x', java_major_version: 17 } as never;
    expect(fieldNamed('invalid type: string "x", expected u32 for `java_major_version`', record)).toBe('java_major_version');
    expect(fieldNamed('The settings file could not be written.', record)).toBeNull();
  });
  it('refuses memory outside what the machine can give', () => {
    const system = { total_ram_gb: 16, max_ram_gb: 12, recommended_ram_gb: 6, min_ram_gb: 2 };
    expect(checkDraft({ ...(base as object), ram_gb: 0 } as never, system).ram_gb).toBeDefined();
    expect(checkDraft({ ...(base as object), ram_gb: 13 } as never, system).ram_gb).toBe('At most 12 GB can be given to the game.');
    expect(checkDraft({ ...(base as object), ram_gb: 8 } as never, system)).toEqual({});
  });
});
