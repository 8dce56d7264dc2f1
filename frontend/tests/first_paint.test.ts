import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { afterFirstPaint, type PaintClock } from '../src/lib/first_paint';

// A page clock that has painted or not; frames run only when the test lets them.
function clock(paintedAt: number | null): PaintClock {
  return {
    timeOrigin: 1_000_000,
    now: () => 250,
    getEntriesByName: () => (paintedAt === null ? [] : [{ startTime: paintedAt } as PerformanceEntry]),
  };
}

let frames: FrameRequestCallback[] = [];
const runFrames = () => {
  const due = frames;
  frames = [];
  for (const frame of due) frame(0);
};

beforeEach(() => {
  vi.useFakeTimers();
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (frame: FrameRequestCallback) => frames.push(frame));
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('taking the page over after its first paint', () => {
  it('starts at once on a page that has painted', () => {
    const run = vi.fn();
    afterFirstPaint(run, clock(40));
    expect(run).toHaveBeenCalledTimes(1);
  });

  it('waits for the frame to be painted, then runs once however the waits end', () => {
    const run = vi.fn();
    afterFirstPaint(run, clock(null), 100);
    runFrames();
    expect(run).not.toHaveBeenCalled(); // the frame is painted after its callbacks
    vi.advanceTimersByTime(0);
    expect(run).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(200);
    runFrames();
    expect(run).toHaveBeenCalledTimes(1);
  });

  it('runs in a hidden window, which paints no frame', () => {
    const run = vi.fn();
    afterFirstPaint(run, clock(null), 100);
    vi.advanceTimersByTime(99);
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(1);
  });
});
