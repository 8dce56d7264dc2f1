// The first screen's reads, started before the page is mounted so that they travel while the page
// lays itself out and loads its fonts; the page says it is ready once they settled. Started once.

import { accounts } from './accounts.svelte';
import { instances } from './instances.svelte';
import { launch } from './launch.svelte';
import { settings } from './settings.svelte';

let started: Promise<PromiseSettledResult<void>[]> | null = null;

export function startStores(): Promise<PromiseSettledResult<void>[]> {
  started ??= Promise.allSettled([launch.connect(), accounts.connect(), instances.connect(), settings.load()]);
  return started;
}
