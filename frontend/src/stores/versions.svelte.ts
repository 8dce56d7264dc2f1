// The version picker's catalogue, fetched once per page and kept; the player's choice is the
// settings' selected version.

import { errorText, invoke } from '../bridge/client';
import { latestRelease, readCatalogue, type CatalogueVersion } from '../lib/catalogue';

export class VersionsStore {
  list = $state<CatalogueVersion[]>([]);
  latest = $state<string | null>(null);
  loading = $state(false);
  error = $state<string | null>(null);
  private tiles = new Map<string, Promise<string | null>>();

  async load(): Promise<void> {
    if (this.loading) return;
    this.loading = true;
    // A retry under way replaces the old failure; it never shows beside it.
    this.error = null;
    try {
      const document = await invoke('fetch_minecraft_version_catalog');
      this.list = readCatalogue(document);
      this.latest = latestRelease(document);
      this.error = null;
    } catch (failure) {
      this.error = errorText(failure);
    } finally {
      this.loading = false;
    }
  }

  // A data address of the version's artwork tile, or null; each address is asked for once.
  tile(url: string): Promise<string | null> {
    let found = this.tiles.get(url);
    if (!found) {
      found = invoke('fetch_version_tile_image', { url }).then(
        (base64) => `data:image/jpeg;base64,${base64}`,
        () => null,
      );
      this.tiles.set(url, found);
    }
    return found;
  }
}

export const versions = new VersionsStore();
