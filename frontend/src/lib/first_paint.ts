// When the page first showed something, in milliseconds since the epoch: the engine's first
// contentful paint (the built page's first screen, painted before the bundle ran), else now.
export type PaintClock = Pick<Performance, 'timeOrigin' | 'now' | 'getEntriesByName'>;

export function firstPaintAt(clock: PaintClock = performance): number {
  const [paint] = clock.getEntriesByName('first-contentful-paint', 'paint');
  return clock.timeOrigin + (paint?.startTime ?? clock.now());
}
