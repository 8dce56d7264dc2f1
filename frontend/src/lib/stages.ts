// The seven announced stages of a launch, told from the progress fraction of "launch:progress"
// (each stage sends its messages within a fixed band of fractions).

export interface Stage {
  index: number; // 1 to 7; 0 before the first message
  name: string;
}

const bands: ReadonlyArray<readonly [number, Stage]> = [
  [0.94, { index: 7, name: 'Java & launch' }],
  [0.55, { index: 6, name: 'Assets' }],
  [0.52, { index: 5, name: 'Asset index' }],
  [0.1, { index: 4, name: 'Libraries' }],
  [0.06, { index: 3, name: 'Client' }],
  [0.03, { index: 2, name: 'Version details' }],
  [0, { index: 1, name: 'Version manifest' }],
];

export const stageCount = 7;

export function stageOf(progress: number, message = ''): Stage {
  // The loader steps sit between the numbered stages; their messages name them.
  if (/Fabric Loader/.test(message) && progress < 0.06) return { index: 2, name: 'Fabric loader' };
  if (/^Resolving (Forge|NeoForge)/.test(message) || /for (Forge|NeoForge)/.test(message)) {
    return { index: 3, name: `${/NeoForge/.test(message) ? 'NeoForge' : 'Forge'} loader` };
  }
  for (const [from, stage] of bands) {
    if (progress >= from) return stage;
  }
  return { index: 0, name: 'Preparing' };
}

// The fraction as a whole percentage, for the bar's label.
export function percent(progress: number): number {
  if (!Number.isFinite(progress)) return 0;
  return Math.round(Math.min(1, Math.max(0, progress)) * 100);
}
