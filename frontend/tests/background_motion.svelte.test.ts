import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BackgroundMotion, idleAfterMs, mayMove } from '../src/stores/backgroundMotion.svelte';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const motion = () => new BackgroundMotion(() => Date.now());

describe('whether the background may move', () => {
  const base = { hidden: false, focused: true, idle: false, reducedMotion: false };
  it.each([
    ['a watched window', {}, true],
    ['a hidden window', { hidden: true }, false],
    ['an unfocused window', { focused: false }, false],
    ['an idle window', { idle: true }, false],
    ['reduced motion', { reducedMotion: true }, false],
  ])('%s', (_name, change, moving) => {
    expect(mayMove({ ...base, ...change })).toBe(moving);
  });
});

describe('the idle minute', () => {
  it('stills the scene a minute after the last input, however much input came before', () => {
    const scene = motion();
    scene.input();
    vi.advanceTimersByTime(idleAfterMs - 1000);
    scene.input();
    vi.advanceTimersByTime(idleAfterMs - 1);
    expect(scene.idle).toBe(false);
    vi.advanceTimersByTime(1);
    expect(scene.idle).toBe(true);
    expect(vi.getTimerCount()).toBe(0);

    scene.input();
    expect(scene.moving).toBe(true);
  });

  it('keeps at most one timer, however many inputs arrive', () => {
    const scene = motion();
    for (let i = 0; i < 50; i++) scene.input();
    expect(vi.getTimerCount()).toBe(1);
  });

  it.each([
    ['unfocused', (scene: BackgroundMotion) => scene.setFocused(false)],
    ['hidden', (scene: BackgroundMotion) => scene.setHidden(true)],
  ])('leaves no timer while the window is %s, and wakes up moving', (_name, leave) => {
    const scene = motion();
    scene.input();
    leave(scene);
    expect(scene.moving).toBe(false);
    expect(vi.getTimerCount()).toBe(0);

    vi.advanceTimersByTime(10 * idleAfterMs);
    scene.setHidden(false);
    scene.setFocused(true);
    expect(scene.moving).toBe(true);
    vi.advanceTimersByTime(idleAfterMs);
    expect(scene.idle).toBe(true);
  });
});
