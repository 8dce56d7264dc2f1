import { describe, expect, it } from 'vitest';
import {
  gameDirProblem,
  gameDirRefusal,
  jvmArgsProblem,
  modFileProblem,
  modpackNameProblem,
  playerNameProblem,
  typedPathsProblem,
  versionPinProblem,
} from '../src/lib/field_checks';
import { archiveKind, archiveProblem, zipEntryNames } from '../src/lib/zip_names';
import { zipBytes } from './support/zip';

describe('the mod file fields', () => {
  it.each([
    ['sodium.jar', 'https://cdn.modrinth.com/data/a/sodium.jar', null],
    ['Sodium.JAR', 'https://cdn.modrinth.com/x', null],
    ['x.txt', 'https://cdn.modrinth.com/x', 'A mod file is a .jar file.'],
    ['x.jar', 'ftp://nope', 'Only https:// addresses are downloaded.'],
    ['x.jar', 'http://cdn.modrinth.com/x.jar', 'Only https:// addresses are downloaded.'],
    ['x.jar', 'nope', 'This is not a web address.'],
    ['mods/x.jar', 'https://a.test/x.jar', 'The file name may not contain a folder.'],
    ['..\\x.jar', 'https://a.test/x.jar', 'The file name may not contain a folder.'],
  ])('%s from %s', (name, url, problem) => expect(modFileProblem(name, url)).toBe(problem));

  it.each([
    ['Survival', null],
    ['  Tech 2 ', null],
    ['../../etc', 'A modpack name may not contain / \\ : * ? " < > or |.'],
    ['a\\b', 'A modpack name may not contain / \\ : * ? " < > or |.'],
    ['..', 'A modpack name needs more than dots.'],
    ['tab\there', 'A modpack name may not contain / \\ : * ? " < > or |.'],
    ['   ', 'Give the modpack a name.'],
  ])('modpack name %j', (name, problem) => expect(modpackNameProblem(name)).toBe(problem));

  it.each([
    ['', null],
    ['mc1.20.1-0.5.8', null],
    ['AbC123xy', null],
    ['1.0.0+build.7', null],
    ['???', 'A version id holds letters, digits and . _ + - only.'],
    ['1.0 beta', 'A version id holds letters, digits and . _ + - only.'],
    ['-rc1', 'A version id holds letters, digits and . _ + - only.'],
  ])('pin %j', (version, problem) => expect(versionPinProblem(version)).toBe(problem));
});

describe('paths the core takes', () => {
  const known = ['/home/me/.minecraft', '/srv/games/modded/'];
  it.each([
    ['/home/me/games/new', null],
    ['/', 'The root folder cannot be a game directory: choose a folder of its own.'],
    ['//', 'The root folder cannot be a game directory: choose a folder of its own.'],
    ['/home/me/.minecraft/', 'This folder is already in the list.'],
    ['/srv//games/modded', 'This folder is already in the list.'],
    ['games/modded', 'Give the full folder path, starting with /.'],
    ['~/games', 'Give the full folder path, starting with /.'],
  ])('game directory %j', (path, problem) => expect(gameDirProblem(path, known)).toBe(problem));

  it('says what an operating system refusal means', () => {
    expect(gameDirRefusal('Not a directory (os error 20)')).toBe('This path is a file, not a folder.');
    expect(gameDirRefusal('Name cannot be empty.')).toBe('Name cannot be empty.');
  });

  it('names the first relative path of an import', () => {
    expect(typedPathsProblem(['/a/b.zip', 'relative/path.zip', 'other.zip'])).toBe(
      'relative/path.zip is not a full path: give it starting with /.',
    );
    expect(typedPathsProblem(['/a/b.zip'])).toBeNull();
  });
});

describe('the JVM arguments', () => {
  it.each([
    ['-Xmx2G -XX:+UseG1GC', null],
    ['-Dname="a b" -Dother=\'c d\'', null],
    ['-Dq="say \\"hi\\""', null],
    ['-Dit\\\'s=1', null],
    ['-Dname="a b', 'A double quote is not closed.'],
    ["-Dname='a b", 'A single quote is not closed.'],
    ['-Da="it\'s"', null],
  ])('%s', (text, problem) => expect(jvmArgsProblem(text)).toBe(problem));
});

describe('the player search', () => {
  it.each([
    ['Notch', null],
    ['  jeb_  ', null],
    ['a b!', 'Player names are 3 to 16 letters, digits or underscores.'],
    ['ab', 'Player names are 3 to 16 letters, digits or underscores.'],
    ['a'.repeat(17), 'Player names are 3 to 16 letters, digits or underscores.'],
    ['', 'Give a player name.'],
  ])('%j', (name, problem) => expect(playerNameProblem(name)).toBe(problem));
});

describe('dropped archives', () => {
  it('reads the member names of a zip and refuses what is none', () => {
    expect(zipEntryNames(zipBytes({ 'pack.mcmeta': '{}', 'assets/x.png': '' }))).toEqual(['pack.mcmeta', 'assets/x.png']);
    expect(zipEntryNames(new TextEncoder().encode('not a zip at all, only named so'))).toBeNull();
    expect(zipEntryNames(new Uint8Array([0x50, 0x4b, 3, 4]))).toBeNull();
    // A directory that claims more entries than the bytes hold.
    const cut = zipBytes({ 'a.txt': 'x' });
    new DataView(cut.buffer).setUint16(cut.length - 12, 5, true);
    expect(zipEntryNames(cut)).toBeNull();
  });

  it.each([
    [{ 'pack.mcmeta': '{}' }, 'resource-pack'],
    [{ 'Faithful/pack.mcmeta': '{}' }, 'resource-pack'],
    [{ 'a/b/pack.mcmeta': '{}' }, 'other'],
    [{ 'shaders/composite.fsh': '' }, 'shader-pack'],
    [{ 'BSL/shaders/final.fsh': '', 'BSL/pack.mcmeta': '' }, 'shader-pack'],
    [{ 'fabric.mod.json': '{}' }, 'mod'],
    [{ 'readme.txt': '' }, 'other'],
  ])('%j is a %s', (members, kind) => expect(archiveKind(Object.keys(members))).toBe(kind));

  it('says what a dropped file is when it is the wrong kind', () => {
    const resource = zipBytes({ 'pack.mcmeta': '{}' });
    expect(archiveProblem('Faithful.zip', resource, 'shader-pack')).toBe('Faithful.zip is a resource pack, not a shader pack.');
    expect(archiveProblem('Faithful.zip', resource, 'resource-pack')).toBeNull();
    expect(archiveProblem('Broken.zip', new TextEncoder().encode('junk'), 'resource-pack')).toBe(
      'Broken.zip is not a zip file: it may be damaged or only named .zip.',
    );
  });
});
