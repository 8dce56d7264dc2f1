// The version picker's list, read from the catalogue document the maker's service publishes. The
// document mirrors the game's version manifest ({"versions":[{"id","type","releaseTime"}]}) and
// may add an artwork address per version; anything it does not hold is left out, never guessed.

export type VersionKind = 'release' | 'snapshot' | 'old';

export interface CatalogueVersion {
  id: string;
  kind: VersionKind;
  releaseTime: string | null;
  artwork: string | null;
}

function kindOf(type: unknown): VersionKind {
  if (type === 'release') return 'release';
  if (type === 'snapshot') return 'snapshot';
  return 'old';
}

function textOf(value: unknown): string | null {
  return typeof value === 'string' && value.trim() !== '' ? value : null;
}

export function readCatalogue(document: unknown): CatalogueVersion[] {
  if (!document || typeof document !== 'object') return [];
  const versions = (document as { versions?: unknown }).versions;
  if (!Array.isArray(versions)) return [];
  const seen = new Set<string>();
  const list: CatalogueVersion[] = [];
  for (const entry of versions) {
    if (!entry || typeof entry !== 'object') continue;
    const record = entry as Record<string, unknown>;
    const id = textOf(record.id);
    if (!id || seen.has(id)) continue;
    seen.add(id);
    list.push({
      id,
      kind: kindOf(record.type),
      releaseTime: textOf(record.releaseTime),
      artwork: textOf(record.image) ?? textOf(record.artwork) ?? textOf(record.tile),
    });
  }
  return list;
}

export function latestRelease(document: unknown): string | null {
  if (!document || typeof document !== 'object') return null;
  const latest = (document as { latest?: { release?: unknown } }).latest;
  return latest ? textOf(latest.release) : null;
}

export function visibleVersions(list: CatalogueVersion[], showSnapshots: boolean, showOld: boolean): CatalogueVersion[] {
  return list.filter(
    (version) => version.kind === 'release' || (showSnapshots && version.kind === 'snapshot') || (showOld && version.kind === 'old'),
  );
}
