// The Play screen's choices that outlive the screen: the loader the player picked this session
// (null follows the chosen modpack) and what the last loader check found.

import { invoke } from '../bridge/client';

export type LoaderCheckState = 'checking' | 'available' | 'unavailable' | 'unknown';

export interface LoaderCheck {
  loader: string;
  version: string;
  state: LoaderCheckState;
  failure: unknown;
}

export class PlayStore {
  loaderChoice = $state<string | null>(null);
  check = $state<LoaderCheck | null>(null);

  // Asks whether the loader has a build for the version. The core answers false alike for no build
  // and for a loader service it could not reach, so while the page knows of connection trouble
  // (`trouble`, the catalogue's failure, say) a false is a check that could not be made.
  async checkLoader(loader: string, version: string, trouble: unknown = null): Promise<void> {
    if (loader === 'vanilla' || version === '') {
      this.check = null;
      return;
    }
    const current = { loader, version, state: 'checking' as LoaderCheckState, failure: null as unknown };
    this.check = current;
    let state: LoaderCheckState;
    let failure: unknown = null;
    try {
      const available =
        loader === 'fabric'
          ? await invoke('check_fabric_available', { mcVersion: version })
          : await invoke('check_loader_available', { loader, mcVersion: version });
      state = available ? 'available' : trouble !== null ? 'unknown' : 'unavailable';
      failure = available ? null : trouble;
    } catch (refusal) {
      state = 'unknown';
      failure = refusal;
    }
    // A later check (another loader or version) replaced this one.
    if (this.check?.loader === loader && this.check.version === version && this.check.state === 'checking') {
      this.check = { ...current, state, failure };
    }
  }
}

export const play = new PlayStore();
