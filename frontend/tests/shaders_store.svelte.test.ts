import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import type { ShaderPack, ShaderPackList } from '../src/bridge/records';
import { ShadersStore } from '../src/stores/shaders.svelte';
import { fakeBridge, type Answer } from './support/fake_bridge';
import { zipBytes } from './support/zip';

function shader(name: string, extra: Partial<ShaderPack> = {}): ShaderPack {
  return { name, title: name.replace(/\.zip$/i, ''), coverPngBase64: null, bytes: 1234, active: false, ...extra };
}

function list(shaders: ShaderPack[], activeName: string | null = null, notice: string | null = null): ShaderPackList {
  return { shaders, activeName, notice };
}

function withCore(answers: Record<string, Answer>) {
  const fake = fakeBridge(answers);
  useBridge(fake.bridge);
  return fake;
}

afterEach(() => useBridge(undefined));

describe('the shader packs', () => {
  it('shows the chosen pack and says when the game still names a pack that is gone', async () => {
    withCore({
      list_shader_packs: () => list([shader('A.zip', { active: true })], 'A.zip'),
      delete_shader_pack: () => list([], 'A.zip'),
    });
    const store = new ShadersStore();
    await store.refresh();
    expect(store.chosenIsMissing).toBe(false);
    expect(await store.remove('A.zip')).toBe(true);
    expect(store.packs).toEqual([]);
    expect(store.chosenIsMissing).toBe(true);
  });

  it('keeps the list and shows the core’s text when a change is refused', async () => {
    withCore({
      list_shader_packs: () => list([shader('A.zip')]),
      set_active_shader: () => {
        throw 'Invalid shader pack name.';
      },
    });
    const store = new ShadersStore();
    await store.refresh();
    expect(await store.activate('..')).toBe(false);
    expect(store.error).toBe('Invalid shader pack name.');
    expect(store.packs.map((pack) => pack.name)).toEqual(['A.zip']);
  });

  it('sends a dropped zip as bytes under its encoded name and refuses other files', async () => {
    const fake = withCore({
      list_shader_packs: () => list([]),
      import_shader_pack_bytes: () => list([shader('Pack (2).zip')]),
    });
    const store = new ShadersStore();
    const bytes = zipBytes({ 'shaders/final.fsh': '' });
    expect(await store.importDropped({ name: 'Pack #2.ZIP', arrayBuffer: async () => bytes.buffer })).toBe(true);
    const [call] = fake.named('import_shader_pack_bytes');
    expect(call.headers).toEqual({ 'x-file-name': 'Pack%20%232.ZIP' });
    expect(new Uint8Array(call.args as ArrayBuffer)).toEqual(bytes);
    expect(store.packs.map((pack) => pack.name)).toEqual(['Pack (2).zip']);

    expect(await store.importDropped({ name: 'shader.rar', arrayBuffer: async () => new ArrayBuffer(2) })).toBe(false);
    expect(store.error).toBe('shader.rar is not a .zip shader pack.');
    expect(fake.named('import_shader_pack_bytes').length).toBe(1);
  });

  it('shows the problems of a path import beside the packs that came in', async () => {
    const fake = withCore({
      import_shader_packs: () => list([shader('A.zip')], null, 'Only .zip shader packs or shader folders can be added.'),
    });
    const store = new ShadersStore();
    expect(await store.importPaths([' /home/p/A.zip ', '', '/home/p/readme.txt'])).toBe(true);
    expect(fake.named('import_shader_packs')[0].args).toEqual({ paths: ['/home/p/A.zip', '/home/p/readme.txt'] });
    expect(store.list?.notice).toBe('Only .zip shader packs or shader folders can be added.');
    expect(store.busy).toBeNull();
  });

  it('downloads with the trimmed link and name, and exports to the path given', async () => {
    const fake = withCore({
      download_shader_pack: () => list([shader('BSL.zip')]),
      export_shader_pack: () => null,
    });
    const store = new ShadersStore();
    expect(await store.download(' https://cdn.modrinth.com/data/x/BSL.zip ', ' BSL.zip ')).toBe(true);
    expect(fake.named('download_shader_pack')[0].args).toEqual({ url: 'https://cdn.modrinth.com/data/x/BSL.zip', fileName: 'BSL.zip' });
    expect(await store.exportPack('BSL.zip', '/out/BSL.zip')).toBe(true);
    expect(fake.named('export_shader_pack')[0].args).toEqual({ name: 'BSL.zip', destPath: '/out/BSL.zip' });
    expect(store.status).toBe('Saved to /out/BSL.zip.');
  });
});
