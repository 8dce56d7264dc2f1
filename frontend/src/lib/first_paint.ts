// When the page first showed something, in milliseconds since the epoch: the engine's first
// contentful paint (the built page's first screen, painted before the bundle ran), else now.
export type PaintClock = Pick<Performance, 'timeOrigin' | 'now' | 'getEntriesByName'>;

export function firstPaintAt(clock: PaintClock = performance): number {
  const [paint] = clock.getEntriesByName('first-contentful-paint', 'paint');
  return clock.timeOrigin + (paint?.startTime ?? clock.now());
}

// Waits with `run` until the page has painted once: a bundle that arrives before the engine's
// first frame would otherwise hold that frame back behind its own work. A hidden window paints
// no frame, so a short timer starts it all the same.
export function afterFirstPaint(run: () => void, clock: PaintClock = performance, hiddenWaitMs = 100): void {
  if (clock.getEntriesByName('first-contentful-paint', 'paint').length > 0) {
    run();
    return;
  }
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    run();
  };
  requestAnimationFrame(() => setTimeout(once, 0));
  setTimeout(once, hiddenWaitMs);
}
