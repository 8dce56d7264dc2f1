// What the Play button would start: the version, the loader and the modpack whose mods go with
// it, or the reason it cannot start yet. A loader only takes effect with a modpack's folder, so a
// modded choice without a matching modpack is refused here rather than launched as plain.

import type { Modpack } from '../bridge/records';
import type { CatalogueVersion } from './catalogue';

export const loaderLabels: Record<string, string> = {
  vanilla: 'Vanilla',
  fabric: 'Fabric',
  forge: 'Forge',
  neoforge: 'NeoForge',
};

export function loaderLabel(id: string): string {
  return loaderLabels[id] ?? id;
}

export interface PlanInputs {
  signedIn: boolean;
  version: string;
  // The player's choice on this page; null follows the modpack the player chose.
  loaderChoice: string | null;
  activePack: Modpack | null;
  packChosen: boolean;
  launching: boolean;
}

export type Blocker = 'sign-in' | 'version' | 'busy' | 'loader';

export interface LaunchPlan {
  loader: string;
  pack: Modpack | null;
  blocker: Blocker | null;
  reason: string | null;
}

function planLoader(inputs: PlanInputs): { loader: string; pack: Modpack | null; reason: string | null } {
  const pack = inputs.activePack;
  const choice = inputs.loaderChoice ?? (inputs.packChosen && pack ? pack.loader : 'vanilla');
  if (choice === 'vanilla') return { loader: 'vanilla', pack: null, reason: null };
  if (pack && pack.loader === choice) return { loader: choice, pack, reason: null };
  const reason = pack
    ? `The active modpack ${pack.name} runs on ${loaderLabel(pack.loader)}. Choose a ${loaderLabel(choice)} modpack in Mods.`
    : `Choose a ${loaderLabel(choice)} modpack in Mods.`;
  return { loader: choice, pack: null, reason };
}

export function launchPlan(inputs: PlanInputs): LaunchPlan {
  const { loader, pack, reason } = planLoader(inputs);
  if (!inputs.signedIn) return { loader, pack, blocker: 'sign-in', reason: 'Sign in to play.' };
  if (inputs.version === '') return { loader, pack, blocker: 'version', reason: 'Choose a version to play.' };
  if (inputs.launching) return { loader, pack, blocker: 'busy', reason: 'A start is already under way.' };
  if (reason) return { loader, pack, blocker: 'loader', reason };
  return { loader, pack, blocker: null, reason: null };
}

// Version ids as the game names them: "1.20.1", "24w14a", "b1.7.3", "1.20.1-pre1", "rd-132211".
const idForm = /^[A-Za-z0-9][A-Za-z0-9._+-]{0,63}$/;

// Why a typed id cannot be used, or null. Against the catalogue only when it was loaded.
export function typedVersionProblem(typed: string, catalogue: readonly CatalogueVersion[]): string | null {
  const id = typed.trim();
  if (id === '') return 'Type a version, for example 1.20.1.';
  if (!idForm.test(id) || !/\d/.test(id)) return 'That is not a version name. Versions look like 1.20.1 or 24w14a.';
  if (catalogue.length > 0 && !catalogue.some((version) => version.id === id)) return `${id} is not in the version list.`;
  return null;
}
