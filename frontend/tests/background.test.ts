import { describe, expect, it } from 'vitest';
import type { Settings } from '../src/bridge/records';
import type { BackgroundFile, SlideshowGroups } from '../src/bridge/background_records';
import {
  baseAccent,
  discPictureSize,
  discTransform,
  driftAlong,
  driftStepMs,
  sceneDiscs,
  defaultAccent,
  fileNameHeader,
  importRefusal,
  maxImportBytes,
  nextSlide,
  pageVariables,
  palette,
  sceneOf,
  shiftAccent,
  slideshowItems,
  maxSlideshowGroups,
  withActiveGroup,
  withCustomBackground,
  withGroupItem,
  withGroupName,
  withNewGroup,
  withoutBackground,
  withRenamedBackground,
  withoutGroup,
} from '../src/lib/background';

// The record as the core answers it for a fresh home, background keys varied per case.
function record(changes: Partial<Settings> = {}): Settings {
  return {
    glass_style: 'frosted',
    solid_color: '#1d1f23',
    solid_follow_accent: false,
    ram_gb: 4,
    minimize_on_launch: false,
    open_after_close: false,
    windows_autostart: false,
    app_icon: 'blue',
    background_video_enabled: false,
    background_mode: 'reactive',
    background_accent_shift: 0,
    background_reactive_id: 'particle-text',
    background_reactive_text: 'RUVO',
    background_reactive_options: {},
    background_preset_revision: 1,
    background_slideshow_enabled: true,
    unfocus_video_when_window_unfocused: false,
    receive_beta_updates: false,
    auto_update: true,
    hide_presence: false,
    discord_auto_friends: true,
    notify_friend_online: true,
    notify_friend_activity: true,
    use_ruvoui_when_compatible: true,
    prefer_dedicated_gpu: true,
    ruvoui_use_modrinth: false,
    ruvoui_language: 'de',
    ...changes,
  };
}

const folder = '/home/p/.minecraft/ruvo/backgrounds';
const beach: BackgroundFile = { path: `${folder}/1-beach.png`, media_type: 'image', filename: '1-beach.png' };
const clip: BackgroundFile = { path: `${folder}/2-clip.webm`, media_type: 'video', filename: '2-clip.webm' };
const night: BackgroundFile = { path: `${folder}/3-night.jpg`, media_type: 'image', filename: '3-night.jpg' };
const library = [beach, clip, night];

function groups(active: string, items: string[]): SlideshowGroups {
  const empty = { active: 'all', groups: [] };
  return { default: empty, reactive: empty, custom: { active, groups: [{ id: 'g1', name: 'Summer', items }] } };
}

describe('the scene', () => {
  it.each([
    ['reactive', {}, { kind: 'animated', text: 'RUVO' }],
    ['custom image', { background_mode: 'custom', background_custom_path: beach.path, background_custom_type: 'image' }, { kind: 'image', path: beach.path }],
    ['custom video by its type', { background_mode: 'custom', background_custom_path: `${folder}/x.bin`, background_custom_type: 'video' }, { kind: 'video', path: `${folder}/x.bin` }],
    ['custom video by its name', { background_mode: 'custom', background_custom_path: clip.path }, { kind: 'video', path: clip.path }],
    ['custom without a file', { background_mode: 'custom', background_custom_path: '  ' }, { kind: 'animated', text: 'RUVO' }],
    ['colour', { background_mode: 'color', background_color: '#AA0011' }, { kind: 'color', color: '#aa0011' }],
    ['colour that is no colour', { background_mode: 'color', background_color: 'red' }, { kind: 'color', color: '#1d1f23' }],
    ['default video none chosen', { background_mode: 'default', background_reactive_text: undefined }, { kind: 'default', name: 'Default.mp4', text: '' }],
    ['default video chosen', { background_mode: 'default', background_default_video: ' Galaxy.mp4 ' }, { kind: 'default', name: 'Galaxy.mp4', text: 'RUVO' }],
  ] as [string, Partial<Settings>, unknown][])('%s', (_name, changes, scene) => {
    expect(sceneOf(record(changes))).toEqual(scene);
  });
});

describe('the slideshow', () => {
  const custom = { background_mode: 'custom', background_custom_path: beach.path };
  it.each([
    ['cycles the whole library for "all"', { ...custom }, library, library],
    ['plays only the active group, in its order, without files gone from the folder', { ...custom, background_slideshow_groups: groups('g1', [night.path, '/gone.png', beach.path]) }, library, [night, beach]],
    ['falls back to "all" for a group that no longer exists', { ...custom, background_slideshow_groups: groups('g9', [night.path]) }, library, library],
    ['takes the group as it stands without a listing', { ...custom, background_slideshow_groups: groups('g1', [night.path, clip.path, '/x/readme.txt']) }, null, [{ ...night, filename: '3-night.jpg' }, { ...clip }]],
    ['is off when switched off', { ...custom, background_slideshow_enabled: false }, library, []],
    ['is off in another mode', { background_mode: 'reactive' }, library, []],
    ['needs two items', { ...custom, background_slideshow_groups: groups('g1', [beach.path]) }, library, []],
  ] as [string, Partial<Settings>, BackgroundFile[] | null, BackgroundFile[]][])('%s', (_name, changes, files, expected) => {
    expect(slideshowItems(record(changes), files)).toEqual(expected);
  });

  it('goes round and starts at the first item when the current one is unknown', () => {
    expect(nextSlide(library, night.path)).toEqual(beach);
    expect(nextSlide(library, beach.path)).toEqual(clip);
    expect(nextSlide(library, '/elsewhere.png')).toEqual(beach);
    expect(nextSlide([], beach.path)).toBeNull();
  });
});

describe('choosing and removing backgrounds', () => {
  it('a chosen file becomes the custom background with its accent, or without a stale one', () => {
    const chosen = withCustomBackground(record({ background_custom_accent: '#123456' }), clip, null);
    expect(chosen).toMatchObject({ background_mode: 'custom', background_custom_path: clip.path, background_custom_type: 'video' });
    expect(chosen.background_custom_accent).toBeUndefined();
    expect(withCustomBackground(record(), beach, '#ff8800').background_custom_accent).toBe('#ff8800');
  });

  it('removing the file in use leaves no path to a missing file, and no slideshow entry names it', () => {
    const before = record({
      background_mode: 'custom',
      background_custom_path: beach.path,
      background_custom_type: 'image',
      background_custom_accent: '#ff0000',
      background_slideshow_groups: groups('g1', [beach.path, night.path]),
    });
    const after = withoutBackground(before, beach.path);
    expect(after.background_mode).toBe('reactive');
    expect(after.background_custom_path).toBeUndefined();
    expect(after.background_custom_accent).toBeUndefined();
    expect(after.background_slideshow_groups?.custom.groups[0].items).toEqual([night.path]);
    // The record given in is left as it was: the store's copy stays the stored one.
    expect(before.background_custom_path).toBe(beach.path);
  });

  it('a renamed file stays the background in use and in its slideshow groups', () => {
    const renamed = `${folder}/1-dawn.png`;
    const before = record({
      background_mode: 'custom',
      background_custom_path: beach.path,
      background_custom_accent: '#ff0000',
      background_slideshow_groups: groups('g1', [night.path, beach.path]),
    });
    const after = withRenamedBackground(before, beach.path, renamed);
    expect(after).toMatchObject({ background_mode: 'custom', background_custom_path: renamed, background_custom_accent: '#ff0000' });
    expect(after.background_slideshow_groups?.custom.groups[0].items).toEqual([night.path, renamed]);
    expect(withRenamedBackground(before, night.path, renamed).background_custom_path).toBe(beach.path);
    expect(before.background_slideshow_groups?.custom.groups[0].items).toEqual([night.path, beach.path]);
  });

  it('removing another file keeps the background in use', () => {
    const before = record({ background_mode: 'custom', background_custom_path: beach.path });
    expect(withoutBackground(before, night.path)).toMatchObject({ background_mode: 'custom', background_custom_path: beach.path });
  });

  it.each([
    ['a picture', { name: 'My Photo.PNG', size: 10 }, null],
    ['a video', { name: 'clip.webm', size: 10 }, null],
    ['exactly 2 GiB', { name: 'big.mp4', size: maxImportBytes }, null],
    ['a type the folder does not take', { name: 'clip.m4v', size: 10 }, 'Choose a picture'],
    ['no extension', { name: 'photo', size: 10 }, 'Choose a picture'],
    ['an empty file', { name: 'a.png', size: 0 }, 'This file is empty.'],
    ['more than 2 GiB', { name: 'big.mp4', size: maxImportBytes + 1 }, 'This file is larger than 2 GB.'],
  ])('an import of %s', (_name, file, refusal) => {
    const text = importRefusal(file);
    if (refusal === null) expect(text).toBeNull();
    else expect(text).toContain(refusal);
  });

  it('sends the file name as visible ASCII that decodes back to the name', () => {
    for (const name of ['My Photo.png', 'Ürlaub 100%.jpg', 'a\tb.png', '日本.webp']) {
      const header = fileNameHeader(name);
      expect(header).toMatch(/^[\x21-\x7e]+$/);
      expect(decodeURIComponent(header)).toBe(name);
    }
  });
});

describe('the accent', () => {
  const image = { kind: 'image', path: beach.path } as const;
  it.each([
    ['the override wins over everything', { background_accent_override: '#FFFFFF', background_custom_path: beach.path, background_custom_accent: '#ff0000' }, image, '#00ff00', '#ffffff'],
    ['the stored accent of the custom file', { background_custom_path: beach.path, background_custom_accent: '#ff0000' }, image, '#00ff00', '#ff0000'],
    ['the found accent when none is stored', { background_custom_path: beach.path }, image, '#00ff00', '#00ff00'],
    ['a stored accent of another file does not apply to a slide', { background_custom_path: night.path, background_custom_accent: '#ff0000' }, image, '#00ff00', '#00ff00'],
    ['the page default without any', {}, image, null, defaultAccent],
    ['a plain colour is its own accent', {}, { kind: 'color', color: '#3366cc' }, null, '#3366cc'],
    ['the animated scene keeps the default', {}, { kind: 'animated', text: '' }, '#00ff00', defaultAccent],
  ] as const)('%s', (_name, changes, scene, extracted, accent) => {
    expect(baseAccent(record(changes as Partial<Settings>), scene, extracted)).toBe(accent);
  });

  it.each([
    [0, '#336699'],
    [100, '#ffffff'],
    [-100, '#000000'],
    [250, '#ffffff'],
    [50, '#99b3cc'],
    [-50, '#1a334d'],
  ])('a shift of %i gives %s', (shift, hex) => expect(shiftAccent('#336699', shift)).toBe(hex));

  it('puts readable text on light and dark accents', () => {
    expect(palette('#ffffff').text).toBe('#0c0e10');
    expect(palette('#000000').text).toBe('#f4f6f8');
    expect(palette('#4fb06d').text).toBe('#0c0e10');
    expect(palette('#1a237e').text).toBe('#f4f6f8');
  });

  it('gives the solid glass its colour, or a shade of the accent when it follows it', () => {
    expect(pageVariables(record({ glass_style: 'solid', solid_color: '#202830' }), '#ff0000')['--solid']).toBe('#202830');
    expect(pageVariables(record({ glass_style: 'solid', solid_follow_accent: true }), '#ff0000')['--solid']).toBe('#380000');
    expect(pageVariables(record({ glass_style: 'frosted' }), '#ff0000')['--solid']).toBeUndefined();
  });
});

describe('slideshow groups', () => {
  it('makes groups from nothing with ids of their own, the new one active, and stops at the most the core keeps', () => {
    let settings = record();
    settings = withNewGroup(settings, 1000);
    settings = withNewGroup(settings, 1000);
    const custom = settings.background_slideshow_groups!.custom;
    expect(custom.groups.map((group) => [group.id, group.name])).toEqual([
      ['group-1000', 'Group 1'],
      ['group-1000-2', 'Group 2'],
    ]);
    expect(custom.active).toBe('group-1000-2');
    expect(settings.background_slideshow_groups!.default).toEqual({ active: 'all', groups: [] });
    for (let i = 0; i < 20; i++) settings = withNewGroup(settings, 2000 + i);
    expect(settings.background_slideshow_groups!.custom.groups).toHaveLength(maxSlideshowGroups);
  });

  it('adds and removes items once each, keeping the order of the others', () => {
    let settings = withNewGroup(record(), 1);
    const id = settings.background_slideshow_groups!.custom.active;
    for (const path of [beach.path, night.path, beach.path]) settings = withGroupItem(settings, id, path, true);
    expect(settings.background_slideshow_groups!.custom.groups[0].items).toEqual([night.path, beach.path]);
    settings = withGroupItem(settings, id, night.path, false);
    expect(settings.background_slideshow_groups!.custom.groups[0].items).toEqual([beach.path]);
  });

  it('falls back to "all" when the active group goes or an unknown one is chosen, and cuts names to 24 characters', () => {
    let settings = withNewGroup(record(), 1);
    const id = settings.background_slideshow_groups!.custom.active;
    settings = withGroupName(settings, id, 'A very long name for a summer group');
    expect(settings.background_slideshow_groups!.custom.groups[0].name).toBe('A very long name for a s');
    expect(withActiveGroup(settings, 'nope').background_slideshow_groups!.custom.active).toBe('all');
    settings = withoutGroup(settings, id);
    expect(settings.background_slideshow_groups!.custom).toEqual({ active: 'all', groups: [] });
  });
});

describe("the animated scene's drift", () => {
  it.each([
    ['starts at its near end', false, 0, 0],
    ['reaches its far end after one period', false, 38, 1],
    ['comes back after two', false, 76, 0],
    ['a reversed disc starts at its far end', true, 0, 1],
  ])('%s', (_name, reversed, seconds, along) => {
    expect(driftAlong(38, reversed, seconds)).toBeCloseTo(along, 6);
  });

  // The rim fades over the outer 45 % of the radius: a step within a third of it reads as drift.
  it('never jumps: one step moves a disc by less than a third of its soft rim, turns included', () => {
    const [width, height] = [1100, 680];
    const steps = (2 * 86 * 1000) / driftStepMs + 1;
    for (let step = 0; step < steps; step++) {
      const seconds = (step * driftStepMs) / 1000;
      const before = sceneDiscs(width, height, '#4fb06d', seconds);
      const after = sceneDiscs(width, height, '#4fb06d', seconds + driftStepMs / 1000);
      before.forEach((disc, index) => {
        const moved = Math.hypot(after[index].x - disc.x, after[index].y - disc.y) + Math.abs(after[index].radius - disc.radius);
        expect(moved).toBeLessThan(0.15 * disc.radius);
      });
    }
  });

  it("lays a disc's picture exactly over the disc", () => {
    const disc = { x: 300, y: 200, radius: 128, color: '#4fb06d', strength: 0.3 };
    const transform = discTransform(disc);
    const [, left, top, scale] = transform.match(/^translate\((-?\d+)px, (-?\d+)px\) scale\(([\d.]+)\)$/)!.map(Number);
    expect([left, top, scale * discPictureSize]).toEqual([172, 72, 256]);
  });

  it("places the discs by the window's larger side, the far ones at their far end, in the accent but for the blue one", () => {
    const discs = sceneDiscs(200, 100, '#ff0000', 0);
    expect(discs.map((disc) => disc.color)).toEqual(['#ff0000', '#4a6fd8', '#ff0000']);
    expect(discs[0]).toMatchObject({ x: 25, y: 15, radius: 55 });
    expect(discs[1].x).toBeCloseTo(200 - 15 + 16, 6);
    expect(discs[1].radius).toBeCloseTo(55 * 1.15, 6);
  });
});
