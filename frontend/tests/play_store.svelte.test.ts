import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { Modpack } from '../src/bridge/records';
import type { CatalogueVersion } from '../src/lib/catalogue';
import { launchPlan, typedVersionProblem, type PlanInputs } from '../src/lib/launch_plan';
import { PlayStore } from '../src/stores/play.svelte';
import { VersionsStore } from '../src/stores/versions.svelte';
import { fakeBridge, settled } from './support/fake_bridge';

afterEach(() => useBridge(undefined));

const pack = (loader: string): Modpack => ({
  id: `pack-${loader}`,
  name: `My ${loader}`,
  base: 'custom',
  performance_enabled: false,
  mods: [],
  dependency_overrides: {},
  auto_default: null,
  loader,
  icon_url: null,
});

const ready: PlanInputs = { signedIn: true, version: '1.20.1', loaderChoice: null, activePack: null, packChosen: false, launching: false };

describe('the launch plan', () => {
  it.each([
    ['no choice and no chosen pack: vanilla', {}, 'vanilla', null, null],
    ['the chosen Fabric pack is followed', { activePack: pack('fabric'), packChosen: true }, 'fabric', 'pack-fabric', null],
    ['a pack that follows the version is not a choice', { activePack: pack('fabric') }, 'vanilla', null, null],
    ['Vanilla picked over a chosen pack', { loaderChoice: 'vanilla', activePack: pack('fabric'), packChosen: true }, 'vanilla', null, null],
    ['Forge picked with a Fabric pack: refused, not launched plain', { loaderChoice: 'forge', activePack: pack('fabric') }, 'forge', null, 'loader'],
    ['Fabric picked, the active pack is Fabric', { loaderChoice: 'fabric', activePack: pack('fabric') }, 'fabric', 'pack-fabric', null],
    ['signed out', { signedIn: false }, 'vanilla', null, 'sign-in'],
    ['no version', { version: '' }, 'vanilla', null, 'version'],
    ['a start under way', { launching: true }, 'vanilla', null, 'busy'],
  ] as const)('%s', (_, change, loader, packId, blocker) => {
    const plan = launchPlan({ ...ready, ...change });
    expect([plan.loader, plan.pack?.id ?? null, plan.blocker]).toEqual([loader, packId, blocker]);
    expect(plan.reason === null).toBe(blocker === null);
  });
});

describe('a typed version', () => {
  const catalogue: CatalogueVersion[] = [
    { id: '1.20.1', kind: 'release', releaseTime: null, artwork: null },
    { id: '24w14a', kind: 'snapshot', releaseTime: null, artwork: null },
  ];
  it.each(['banana', '<script>', '1.20 .1', '../1.20', '', '   '])('%j is refused by its form', (typed) => {
    expect(typedVersionProblem(typed, [])).not.toBeNull();
  });
  it('is checked against the catalogue only when there is one', () => {
    expect(typedVersionProblem(' 24w14a ', catalogue)).toBeNull();
    expect(typedVersionProblem('1.99.9', catalogue)).toBe('1.99.9 is not in the version list.');
    expect(typedVersionProblem('1.99.9', [])).toBeNull();
    expect(typedVersionProblem('b1.7.3', [])).toBeNull();
  });
});

describe('the loader check', () => {
  const cases: [string, Record<string, () => unknown>, string][] = [
    ['fabric', { check_fabric_available: () => false }, 'unavailable'],
    ['forge', { check_loader_available: () => true }, 'available'],
    [
      'neoforge',
      {
        check_loader_available: () => {
          throw 'Request to https://maven.example:443/x failed: Could not resolve host: maven.example';
        },
      },
      'unknown',
    ],
  ];
  it.each(cases)('%s', async (loader, answers, state) => {
    useBridge(fakeBridge(answers).bridge);
    const store = new PlayStore();
    await store.checkLoader(loader, '1.20.1');
    expect(store.check?.state).toBe(state);
    expect(store.check?.failure !== null).toBe(state === 'unknown');
  });

  it('takes a no for a check that could not be made while the connection is known to fail', async () => {
    useBridge(fakeBridge({ check_fabric_available: () => false, check_loader_available: () => true }).bridge);
    const store = new PlayStore();
    const trouble = 'Could not resolve host: api.ruvo.example';
    await store.checkLoader('fabric', '1.20.1', trouble);
    expect(store.check).toMatchObject({ state: 'unknown', failure: trouble });
    await store.checkLoader('forge', '1.20.1', trouble);
    expect(store.check).toMatchObject({ state: 'available', failure: null });
  });

  it('keeps the answer of the latest check only', async () => {
    const answers: ((value: boolean) => void)[] = [];
    useBridge(fakeBridge({ check_fabric_available: () => new Promise((resolve) => answers.push(resolve)) }).bridge);
    const store = new PlayStore();
    const first = store.checkLoader('fabric', '1.20.1');
    const second = store.checkLoader('fabric', '1.19.4');
    await settled();
    answers[1](true);
    await second;
    answers[0](false);
    await first;
    expect(store.check).toMatchObject({ version: '1.19.4', state: 'available' });
  });
});

describe('the catalogue', () => {
  it('drops the old failure while a retry runs', async () => {
    let fail = true;
    let answer: (value: unknown) => void = () => {};
    useBridge(
      fakeBridge({
        fetch_minecraft_version_catalog: () => {
          if (fail) throw 'Could not resolve host: api.ruvo.example';
          return new Promise((resolve) => (answer = resolve));
        },
      }).bridge,
    );
    const store = new VersionsStore();
    await store.load();
    expect(store.error).not.toBeNull();
    fail = false;
    const retry = store.load();
    await settled();
    expect([store.loading, store.error]).toEqual([true, null]);
    answer({ latest: { release: '1.20.1' }, versions: [{ id: '1.20.1', type: 'release' }] });
    await retry;
    expect(store.list.map((version) => version.id)).toEqual(['1.20.1']);
  });
});
