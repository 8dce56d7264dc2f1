import { describe, expect, it } from 'vitest';
import { fileNameFromLink, formatBytes } from '../src/lib/pack_files';

describe('the file name a download link carries', () => {
  it.each([
    ['https://cdn.modrinth.com/data/AANobbMI/versions/1.0/Faithful%2032x.zip', 'Faithful 32x.zip'],
    ['https://edge.forgecdn.net/files/4567/89/Pack.zip?api-key=1', 'Pack.zip'],
    ['https://cdn.modrinth.com/data/x/versions/y/Pack.zip/', 'Pack.zip'],
    ['  https://cdn.modrinth.com/a/B.ZIP  ', 'B.ZIP'],
    ['https://cdn.modrinth.com/', ''],
    ['not a link', ''],
    ['https://cdn.modrinth.com/a/%E0%A4%A.zip', '%E0%A4%A.zip'],
  ])('%s', (link, name) => {
    expect(fileNameFromLink(link)).toBe(name);
  });
});

it.each([
  [0, '0 B'],
  [1023, '1023 B'],
  [1536, '1.5 KiB'],
  [20 * 1024 * 1024, '20 MiB'],
  [5 * 1024 ** 4, '5.0 TiB'],
])('%d bytes read as %s', (bytes, text) => {
  expect(formatBytes(bytes)).toBe(text);
});
