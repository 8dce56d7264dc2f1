// The flat front and back view of a player drawn from a skin texture. Every body part is a box
// unfolded onto the texture; the view takes the box's front or back face, then the overlay layer
// (hat, jacket, sleeves, trousers) over it. Sizes are in texture pixels of a 64-wide texture and
// scale with wider (HD) textures.

export type Side = 'front' | 'back';
export type Layout = 'modern' | 'legacy';

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Placement {
  part: string;
  src: Rect;
  // Top-left corner in the 16 × 32 view.
  dst: { x: number; y: number };
  // Legacy textures have one arm and one leg; the other is its mirror image.
  mirror: boolean;
  overlay: boolean;
}

export interface Texture {
  width: number;
  height: number;
  data: Uint8ClampedArray;
}

export const viewWidth = 16;
export const viewHeight = 32;

// 64 × 64 (or a multiple) is the modern layout, 64 × 32 the legacy one; anything else is no skin.
export function layoutOf(width: number, height: number): Layout | null {
  if (width < 64 || width % 64 !== 0) return null;
  if (height === width) return 'modern';
  if (height * 2 === width) return 'legacy';
  return null;
}

interface Box {
  u: number;
  v: number;
  w: number;
  h: number;
  d: number;
}

// The front face sits right of the box's first side, the back face right of its second side.
function face(box: Box, side: Side): Rect {
  const x = side === 'front' ? box.u + box.d : box.u + box.d + box.w + box.d;
  return { x, y: box.v + box.d, w: box.w, h: box.h };
}

interface Part {
  name: string;
  base: Box;
  overlay: Box | null;
  // Where the front face goes in the front view.
  front: { x: number; y: number };
  mirrorOf?: string;
}

function parts(layout: Layout, slim: boolean): Part[] {
  const arm = slim ? 3 : 4;
  const modern = layout === 'modern';
  const rightArm: Part = {
    name: 'right arm',
    base: { u: 40, v: 16, w: arm, h: 12, d: 4 },
    overlay: modern ? { u: 40, v: 32, w: arm, h: 12, d: 4 } : null,
    front: { x: 4 - arm, y: 8 },
  };
  const rightLeg: Part = {
    name: 'right leg',
    base: { u: 0, v: 16, w: 4, h: 12, d: 4 },
    overlay: modern ? { u: 0, v: 32, w: 4, h: 12, d: 4 } : null,
    front: { x: 4, y: 20 },
  };
  const leftArm: Part = modern
    ? { name: 'left arm', base: { u: 32, v: 48, w: arm, h: 12, d: 4 }, overlay: { u: 48, v: 48, w: arm, h: 12, d: 4 }, front: { x: 12, y: 8 } }
    : { ...rightArm, name: 'left arm', overlay: null, front: { x: 12, y: 8 }, mirrorOf: 'right arm' };
  const leftLeg: Part = modern
    ? { name: 'left leg', base: { u: 16, v: 48, w: 4, h: 12, d: 4 }, overlay: { u: 0, v: 48, w: 4, h: 12, d: 4 }, front: { x: 8, y: 20 } }
    : { ...rightLeg, name: 'left leg', overlay: null, front: { x: 8, y: 20 }, mirrorOf: 'right leg' };
  return [
    { name: 'head', base: { u: 0, v: 0, w: 8, h: 8, d: 8 }, overlay: { u: 32, v: 0, w: 8, h: 8, d: 8 }, front: { x: 4, y: 0 } },
    {
      name: 'body',
      base: { u: 16, v: 16, w: 8, h: 12, d: 4 },
      overlay: modern ? { u: 16, v: 32, w: 8, h: 12, d: 4 } : null,
      front: { x: 4, y: 8 },
    },
    rightArm,
    leftArm,
    rightLeg,
    leftLeg,
  ];
}

// Seen from behind, left and right swap places: a part's x is mirrored about the view's middle.
function placeFor(part: Part, side: Side): { x: number; y: number } {
  if (side === 'front') return part.front;
  return { x: viewWidth - part.front.x - part.base.w, y: part.front.y };
}

// Which texture rectangle goes where in the view, base layers first, then the overlays.
export function placements(layout: Layout, slim: boolean, side: Side): Placement[] {
  const all = parts(layout, slim);
  const base = all.map((part) => ({
    part: part.name,
    src: face(part.base, side),
    dst: placeFor(part, side),
    mirror: part.mirrorOf !== undefined,
    overlay: false,
  }));
  const overlays = all
    .filter((part) => part.overlay !== null)
    .map((part) => ({ part: part.name, src: face(part.overlay!, side), dst: placeFor(part, side), mirror: false, overlay: true }));
  return [...base, ...overlays];
}

function allOpaque(texture: Texture, rect: Rect, scale: number): boolean {
  for (let y = rect.y * scale; y < (rect.y + rect.h) * scale; y++) {
    for (let x = rect.x * scale; x < (rect.x + rect.w) * scale; x++) {
      if (texture.data[(y * texture.width + x) * 4 + 3] < 255) return false;
    }
  }
  return true;
}

// The view as RGBA pixels, (16 × 32) × the texture's scale; null when the texture is no skin.
export function composeView(texture: Texture, slim: boolean, side: Side): Texture | null {
  const layout = layoutOf(texture.width, texture.height);
  if (!layout) return null;
  const scale = texture.width / 64;
  const width = viewWidth * scale;
  const out = new Uint8ClampedArray(width * viewHeight * scale * 4);
  for (const place of placements(layout, slim, side)) {
    // Old skins often fill the hat with one opaque colour; the game hides such a hat.
    if (layout === 'legacy' && place.overlay && allOpaque(texture, place.src, scale)) continue;
    copyRect(texture, place, scale, out, width);
  }
  return { width, height: viewHeight * scale, data: out };
}

function copyRect(texture: Texture, place: Placement, scale: number, out: Uint8ClampedArray, outWidth: number): void {
  const { src, dst } = place;
  for (let row = 0; row < src.h * scale; row++) {
    for (let col = 0; col < src.w * scale; col++) {
      const fromCol = place.mirror ? src.w * scale - 1 - col : col;
      const from = ((src.y * scale + row) * texture.width + src.x * scale + fromCol) * 4;
      const to = ((dst.y * scale + row) * outWidth + dst.x * scale + col) * 4;
      blend(texture.data, from, out, to);
    }
  }
}

// Source over destination, straight alpha.
function blend(src: Uint8ClampedArray, from: number, out: Uint8ClampedArray, to: number): void {
  const alpha = src[from + 3] / 255;
  if (alpha === 0) return;
  const below = out[to + 3] / 255;
  const result = alpha + below * (1 - alpha);
  for (let channel = 0; channel < 3; channel++) {
    out[to + channel] = (src[from + channel] * alpha + out[to + channel] * below * (1 - alpha)) / result;
  }
  out[to + 3] = result * 255;
}
