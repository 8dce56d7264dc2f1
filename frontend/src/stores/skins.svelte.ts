// The skin editor of the signed-in account: its worn skin and cape, its library, the player search
// and the skin creator's saves. Every change answers the editor's state fresh from the services,
// so the page never patches its copy by guesswork.

import { errorText, invoke } from '../bridge/client';
import type { PlayerLookup, SavedSkin, SkinEditorState } from '../bridge/records';
import { playerNameProblem } from '../lib/field_checks';

export type SkinModel = 'classic' | 'slim';

export interface FoundPlayer extends PlayerLookup {
  head: string | null;
}

const createdPrefix = 'data:image/png;base64,';

export function modelOf(variant: string | undefined | null): SkinModel {
  return variant?.toLowerCase() === 'slim' ? 'slim' : 'classic';
}

// Standard base64 with padding, as the core reads it.
export function toBase64(bytes: Uint8Array): string {
  let binary = '';
  const chunk = 0x8000;
  for (let at = 0; at < bytes.length; at += chunk) {
    binary += String.fromCharCode(...bytes.subarray(at, at + chunk));
  }
  return btoa(binary);
}

// A skin made in the creator carries its PNG in its URL (data URL, "#", id); a texture address
// does not, and the page may not load it.
export function createdSkinData(url: string): string | null {
  if (!url.startsWith(createdPrefix)) return null;
  const hash = url.indexOf('#');
  return hash < 0 ? url.slice(createdPrefix.length) : url.slice(createdPrefix.length, hash);
}

export function localTexture(skin: Pick<SavedSkin, 'url'>): string | null {
  const data = createdSkinData(skin.url);
  return data === null ? null : createdPrefix + data;
}

// The file name without its extension: what a dropped file is called in the library.
export function labelFromFileName(name: string): string {
  const base = name.replace(/^.*[\\/]/, '');
  const dot = base.lastIndexOf('.');
  return (dot > 0 ? base.slice(0, dot) : base).trim() || 'Skin';
}

export class SkinsStore {
  state = $state<SkinEditorState | null>(null);
  loaded = $state(false);
  busy = $state(false);
  error = $state<string | null>(null);
  notice = $state<string | null>(null);
  found = $state<FoundPlayer | null>(null);
  searching = $state(false);
  searchError = $state<string | null>(null);

  get library(): SavedSkin[] {
    return this.state?.saved_skins ?? [];
  }

  isWorn(skin: SavedSkin): boolean {
    return this.state !== null && skin.url === this.state.active_skin_url;
  }

  get wornSkin(): SavedSkin | null {
    return this.library.find((skin) => this.isWorn(skin)) ?? null;
  }

  async load(): Promise<void> {
    try {
      this.state = await invoke('get_skin_editor_state');
      this.error = null;
    } catch (failure) {
      this.error = errorText(failure);
    } finally {
      this.loaded = true;
    }
  }

  async upload(png: Uint8Array, model: SkinModel, label: string): Promise<boolean> {
    return this.change(() => invoke('upload_skin', { dataBase64: toBase64(png), variant: model, label }), 'Skin uploaded and worn.');
  }

  // A created skin has no texture address yet, so wearing it uploads its picture.
  async wear(skin: SavedSkin): Promise<boolean> {
    const created = createdSkinData(skin.url);
    if (created !== null) {
      return this.change(
        () => invoke('upload_skin', { dataBase64: created, variant: modelOf(skin.variant), label: skin.label }),
        `Wearing ${skin.label}.`,
      );
    }
    return this.change(
      () => invoke('apply_skin', { url: skin.url, variant: modelOf(skin.variant), sourceUuid: skin.source_uuid ?? null }),
      `Wearing ${skin.label}.`,
    );
  }

  async wearPlayer(player: PlayerLookup): Promise<boolean> {
    if (!player.skin_url) return false;
    return this.change(
      () => invoke('apply_skin', { url: player.skin_url!, variant: player.skin_variant, sourceUsername: player.username, sourceUuid: player.uuid }),
      `Wearing ${player.username}'s skin.`,
    );
  }

  async keepPlayer(player: PlayerLookup): Promise<boolean> {
    if (!player.skin_url) return false;
    return this.change(
      () => invoke('save_skin_only', { url: player.skin_url!, variant: player.skin_variant, sourceUsername: player.username, sourceUuid: player.uuid }),
      `${player.username}'s skin is in your library.`,
    );
  }

  // No id hides the shown cape.
  async chooseCape(capeId: string | null): Promise<boolean> {
    return this.change(() => invoke('apply_cape', capeId === null ? {} : { capeId }), capeId === null ? 'Cape hidden.' : 'Cape changed.');
  }

  async rename(skinId: string, newLabel: string): Promise<boolean> {
    return this.change(() => invoke('rename_saved_skin', { skinId, newLabel }), 'Renamed.');
  }

  async remove(skinId: string): Promise<boolean> {
    return this.change(() => invoke('remove_saved_skin', { skinId }), 'Removed from the library.');
  }

  // The creator's save answers only the list; the rest of the state stays as it was.
  async saveCreated(png: Uint8Array, model: SkinModel, label: string): Promise<boolean> {
    return this.run(async () => {
      const list = await invoke('save_created_skin', { dataBase64: toBase64(png), variant: model, label });
      if (this.state) this.state = { ...this.state, saved_skins: list };
      else await this.load();
      this.notice = `${label.trim()} is in your library.`;
    });
  }

  async exportCreated(path: string, png: Uint8Array): Promise<boolean> {
    return this.run(async () => {
      await invoke('export_created_skin', { path, dataBase64: toBase64(png) });
      this.notice = `Saved to ${path}.`;
    });
  }

  async search(username: string): Promise<void> {
    const token = ++this.searchToken;
    const problem = playerNameProblem(username);
    if (problem) {
      this.found = null;
      this.searchError = problem;
      this.searching = false;
      return;
    }
    this.searching = true;
    this.searchError = null;
    try {
      const player = await invoke('search_player', { username: username.trim() });
      if (token !== this.searchToken) return;
      this.found = { ...player, head: null };
      const head = await invoke('get_skin_head', { id: player.uuid }).catch(() => null);
      if (token === this.searchToken && this.found?.uuid === player.uuid) this.found = { ...this.found, head };
    } catch (failure) {
      if (token !== this.searchToken) return;
      this.found = null;
      this.searchError = errorText(failure);
    } finally {
      if (token === this.searchToken) this.searching = false;
    }
  }

  private searchToken = 0;

  private async change(action: () => Promise<SkinEditorState>, notice: string): Promise<boolean> {
    return this.run(async () => {
      this.state = await action();
      this.notice = notice;
    });
  }

  // One change at a time: a second click while the services answer does nothing.
  private async run(action: () => Promise<void>): Promise<boolean> {
    if (this.busy) return false;
    this.busy = true;
    this.error = null;
    this.notice = null;
    try {
      await action();
      return true;
    } catch (failure) {
      this.error = errorText(failure);
      return false;
    } finally {
      this.busy = false;
    }
  }
}

export const skins = new SkinsStore();
