import { describe, expect, it } from 'vitest';
import { composeView, layoutOf, placements, type Side, type Texture } from '../src/lib/skin_view';

describe('which texture rectangle goes to which place in the view', () => {
  const cases: { layout: 'modern' | 'legacy'; slim: boolean; side: Side; part: string; overlay: boolean; src: [number, number, number, number]; dst: [number, number]; mirror?: boolean }[] = [
    { layout: 'modern', slim: false, side: 'front', part: 'head', overlay: false, src: [8, 8, 8, 8], dst: [4, 0] },
    { layout: 'modern', slim: false, side: 'back', part: 'head', overlay: false, src: [24, 8, 8, 8], dst: [4, 0] },
    { layout: 'modern', slim: false, side: 'front', part: 'head', overlay: true, src: [40, 8, 8, 8], dst: [4, 0] },
    { layout: 'modern', slim: false, side: 'back', part: 'head', overlay: true, src: [56, 8, 8, 8], dst: [4, 0] },
    { layout: 'modern', slim: false, side: 'front', part: 'body', overlay: false, src: [20, 20, 8, 12], dst: [4, 8] },
    { layout: 'modern', slim: false, side: 'back', part: 'body', overlay: false, src: [32, 20, 8, 12], dst: [4, 8] },
    { layout: 'modern', slim: false, side: 'front', part: 'body', overlay: true, src: [20, 36, 8, 12], dst: [4, 8] },
    { layout: 'modern', slim: false, side: 'front', part: 'right arm', overlay: false, src: [44, 20, 4, 12], dst: [0, 8] },
    { layout: 'modern', slim: false, side: 'back', part: 'right arm', overlay: false, src: [52, 20, 4, 12], dst: [12, 8] },
    { layout: 'modern', slim: true, side: 'front', part: 'right arm', overlay: false, src: [44, 20, 3, 12], dst: [1, 8] },
    { layout: 'modern', slim: true, side: 'back', part: 'right arm', overlay: false, src: [51, 20, 3, 12], dst: [12, 8] },
    { layout: 'modern', slim: false, side: 'front', part: 'right arm', overlay: true, src: [44, 36, 4, 12], dst: [0, 8] },
    { layout: 'modern', slim: false, side: 'front', part: 'left arm', overlay: false, src: [36, 52, 4, 12], dst: [12, 8] },
    { layout: 'modern', slim: false, side: 'back', part: 'left arm', overlay: false, src: [44, 52, 4, 12], dst: [0, 8] },
    { layout: 'modern', slim: true, side: 'front', part: 'left arm', overlay: false, src: [36, 52, 3, 12], dst: [12, 8] },
    { layout: 'modern', slim: true, side: 'back', part: 'left arm', overlay: false, src: [43, 52, 3, 12], dst: [1, 8] },
    { layout: 'modern', slim: true, side: 'front', part: 'left arm', overlay: true, src: [52, 52, 3, 12], dst: [12, 8] },
    { layout: 'modern', slim: false, side: 'front', part: 'right leg', overlay: false, src: [4, 20, 4, 12], dst: [4, 20] },
    { layout: 'modern', slim: false, side: 'back', part: 'right leg', overlay: false, src: [12, 20, 4, 12], dst: [8, 20] },
    { layout: 'modern', slim: false, side: 'front', part: 'right leg', overlay: true, src: [4, 36, 4, 12], dst: [4, 20] },
    { layout: 'modern', slim: false, side: 'front', part: 'left leg', overlay: false, src: [20, 52, 4, 12], dst: [8, 20] },
    { layout: 'modern', slim: false, side: 'back', part: 'left leg', overlay: false, src: [28, 52, 4, 12], dst: [4, 20] },
    { layout: 'modern', slim: false, side: 'front', part: 'left leg', overlay: true, src: [4, 52, 4, 12], dst: [8, 20] },
    // The old layout has one arm and one leg: the other side is their mirror image.
    { layout: 'legacy', slim: false, side: 'front', part: 'left arm', overlay: false, src: [44, 20, 4, 12], dst: [12, 8], mirror: true },
    { layout: 'legacy', slim: false, side: 'back', part: 'left arm', overlay: false, src: [52, 20, 4, 12], dst: [0, 8], mirror: true },
    { layout: 'legacy', slim: false, side: 'front', part: 'left leg', overlay: false, src: [4, 20, 4, 12], dst: [8, 20], mirror: true },
    { layout: 'legacy', slim: false, side: 'front', part: 'right arm', overlay: false, src: [44, 20, 4, 12], dst: [0, 8], mirror: false },
  ];

  it.each(cases)('$layout $side $part (slim $slim, overlay $overlay)', ({ layout, slim, side, part, overlay, src, dst, mirror }) => {
    const found = placements(layout, slim, side).filter((place) => place.part === part && place.overlay === overlay);
    expect(found).toHaveLength(1);
    expect(found[0].src).toEqual({ x: src[0], y: src[1], w: src[2], h: src[3] });
    expect(found[0].dst).toEqual({ x: dst[0], y: dst[1] });
    if (mirror !== undefined) expect(found[0].mirror).toBe(mirror);
  });

  it('has only the hat as an overlay in the old layout', () => {
    const overlays = placements('legacy', false, 'front').filter((place) => place.overlay);
    expect(overlays.map((place) => place.part)).toEqual(['head']);
  });

  it('fills the 16 × 32 view without overlap on either side, for either arm width', () => {
    for (const slim of [false, true]) {
      for (const side of ['front', 'back'] as Side[]) {
        const covered = new Map<string, string>();
        for (const place of placements('modern', slim, side).filter((p) => !p.overlay)) {
          for (let y = 0; y < place.src.h; y++) {
            for (let x = 0; x < place.src.w; x++) {
              const key = `${place.dst.x + x},${place.dst.y + y}`;
              expect(covered.has(key), `${side} ${place.part} overlaps ${covered.get(key)} at ${key}`).toBe(false);
              expect(place.dst.x + x).toBeLessThan(16);
              covered.set(key, place.part);
            }
          }
        }
        // Head 8 × 8, body 8 × 12, four limbs of 12 rows; slim arms are a column narrower.
        expect(covered.size).toBe(64 + 96 + 2 * 48 + 2 * (slim ? 36 : 48));
      }
    }
  });
});

describe('the texture sizes', () => {
  it.each([
    [64, 64, 'modern'],
    [64, 32, 'legacy'],
    [128, 128, 'modern'],
    [128, 64, 'legacy'],
    [64, 48, null],
    [32, 32, null],
    [96, 96, null],
    [0, 0, null],
  ])('%i × %i is %s', (width, height, layout) => {
    expect(layoutOf(width, height)).toBe(layout);
  });
});

// A texture of the given size, transparent, with rectangles painted in.
function texture(width: number, height: number, paint: [x: number, y: number, w: number, h: number, rgba: number[]][] = []): Texture {
  const data = new Uint8ClampedArray(width * height * 4);
  for (const [x0, y0, w, h, rgba] of paint) {
    for (let y = y0; y < y0 + h; y++) for (let x = x0; x < x0 + w; x++) data.set(rgba, (y * width + x) * 4);
  }
  return { width, height, data };
}

const pixel = (view: Texture, x: number, y: number) => Array.from(view.data.slice((y * view.width + x) * 4, (y * view.width + x) * 4 + 4));

const red = [255, 0, 0, 255];
const green = [0, 255, 0, 255];
const blue = [0, 0, 255, 255];
const clear = [0, 0, 0, 0];

describe('the drawn view', () => {
  it('puts the face at the front and the back of the head at the back', () => {
    const skin = texture(64, 64, [
      [8, 8, 8, 8, red],
      [24, 8, 8, 8, blue],
    ]);
    expect(pixel(composeView(skin, false, 'front')!, 4, 0)).toEqual(red);
    expect(pixel(composeView(skin, false, 'back')!, 11, 7)).toEqual(blue);
    // Nothing painted for the body: it stays transparent.
    expect(pixel(composeView(skin, false, 'front')!, 6, 10)).toEqual(clear);
  });

  it('draws the overlay over the base and lets its transparent pixels show the base', () => {
    const skin = texture(64, 64, [
      [20, 20, 8, 12, red],
      [20, 36, 4, 12, blue],
      [24, 36, 4, 12, [0, 255, 0, 0]],
    ]);
    const view = composeView(skin, false, 'front')!;
    expect(pixel(view, 4, 8)).toEqual(blue);
    expect(pixel(view, 10, 8)).toEqual(red);
  });

  it('blends a half-transparent overlay', () => {
    const skin = texture(64, 64, [
      [8, 8, 8, 8, [0, 0, 0, 255]],
      [40, 8, 8, 8, [255, 255, 255, 128]],
    ]);
    const [r, g, b, a] = pixel(composeView(skin, false, 'front')!, 5, 3);
    expect(a).toBe(255);
    expect(r).toBeGreaterThan(120);
    expect(r).toBeLessThan(136);
    expect([g, b]).toEqual([r, r]);
  });

  it('gives slim arms three columns and leaves the outer column empty', () => {
    const skin = texture(64, 64, [[40, 16, 16, 16, green]]);
    const classic = composeView(skin, false, 'front')!;
    const slim = composeView(skin, true, 'front')!;
    expect(pixel(classic, 0, 10)).toEqual(green);
    expect(pixel(slim, 0, 10)).toEqual(clear);
    expect(pixel(slim, 1, 10)).toEqual(green);
  });

  it('mirrors the one arm of an old texture for the other arm', () => {
    // The right arm's front: its outer column red, the rest blue.
    const skin = texture(64, 32, [
      [44, 20, 1, 12, red],
      [45, 20, 3, 12, blue],
    ]);
    const view = composeView(skin, false, 'front')!;
    expect(pixel(view, 0, 12)).toEqual(red);
    expect(pixel(view, 1, 12)).toEqual(blue);
    expect(pixel(view, 15, 12)).toEqual(red);
    expect(pixel(view, 12, 12)).toEqual(blue);
    expect(view.height).toBe(32);
  });

  it('hides the hat of an old texture that fills it opaquely, and draws one with holes', () => {
    const opaque = texture(64, 32, [
      [8, 8, 8, 8, red],
      [32, 0, 32, 16, [0, 0, 0, 255]],
    ]);
    expect(pixel(composeView(opaque, false, 'front')!, 4, 0)).toEqual(red);
    const withHoles = texture(64, 32, [
      [8, 8, 8, 8, red],
      [40, 8, 8, 1, blue],
    ]);
    const view = composeView(withHoles, false, 'front')!;
    expect(pixel(view, 4, 0)).toEqual(blue);
    expect(pixel(view, 4, 1)).toEqual(red);
  });

  it('scales with a wide texture and refuses a picture that is no skin', () => {
    const hd = texture(128, 128, [[16, 16, 16, 16, red]]);
    const view = composeView(hd, false, 'front')!;
    expect([view.width, view.height]).toEqual([32, 64]);
    expect(pixel(view, 8, 0)).toEqual(red);
    expect(pixel(view, 23, 15)).toEqual(red);
    expect(pixel(view, 24, 15)).toEqual(clear);
    expect(composeView(texture(64, 48), false, 'front')).toBeNull();
  });
});
