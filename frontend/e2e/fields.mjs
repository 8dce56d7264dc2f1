// What a player types wrong, on every screen, against a launcher in a test home with version 1.21.1
// selected and no account: each mistake is said beside its field before the core is asked, what the
// core refuses is said in words, stale answers go, and the controls look alike in both engines.
//   RUVO_E2E_RESOURCE_PACK, RUVO_E2E_SHADER_PACK  a zipped resource pack and shader pack
//   RUVO_E2E_BROKEN                               a file named .zip that is none
//   RUVO_E2E_FILE                                 a file, offered as a game directory
//   RUVO_E2E_GAME_DIR                             the game directory already in the list
import { basename } from 'node:path';
import { dropFile, isBeside, run } from './harness.mjs';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`the scenario needs ${name}`);
  return value;
};

const muted = 'rgb(154, 163, 178)';
const accent = 'rgb(79, 176, 109)';

await run(async ({ page, screenshot, check }) => {
  const nav = (name) => page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name });
  const alert = (text) => page.getByRole('alert').filter({ hasText: text });
  const searches = [];
  page.on('request', (request) => {
    if (request.url().includes('search_player')) searches.push(request.url());
  });
  const besideField = async (field, text) => {
    await alert(text).waitFor();
    check(await isBeside(field, alert(text)), `"${text}" stands beside its field`);
  };

  await page.getByRole('heading', { name: 'Version' }).waitFor();

  // Mods: the empty list leads to the name field; names, pins, files and links are checked there.
  await nav('Mods').click();
  // A home may start with the default modpack; only an empty list offers the first one.
  const firstPack = page.getByRole('button', { name: 'Create the first modpack' });
  await firstPack.or(page.locator('li button[aria-label^="Delete "]').first()).waitFor();
  if (await firstPack.count()) {
    await firstPack.click();
    check(await page.getByLabel('New modpack').evaluate((input) => input === document.activeElement), 'the empty state focuses the name');
  }
  await page.getByLabel('New modpack').fill('../../etc');
  await page.getByRole('button', { name: 'Create', exact: true }).click();
  await besideField(page.getByLabel('New modpack'), 'A modpack name may not contain');
  check((await page.getByRole('button', { name: 'Delete ../../etc' }).count()) === 0, 'the way out of the folder is not a modpack');

  await page.getByText('Import a shared modpack').click();
  await page.getByLabel('Name', { exact: true }).fill('Tools');
  const sodium = { slug: 'sodium', title: 'Sodium', icon_url: null, enabled: true, local_file: null, version_id: null };
  await page.getByLabel('Shared modpack (JSON)').fill(JSON.stringify({ mods: [sodium] }));
  await page.getByRole('button', { name: 'Import', exact: true }).click();
  await page.getByRole('button', { name: 'Delete Tools' }).waitFor();
  if (await page.getByRole('button', { name: 'Use Tools' }).count()) await page.getByRole('button', { name: 'Use Tools' }).click();
  await page.getByRole('heading', { name: 'Tools', exact: true }).waitFor();

  const pin = page.getByLabel('Version of Sodium');
  await pin.fill('???');
  await page.getByRole('button', { name: 'Pin Sodium' }).click();
  await besideField(pin, 'A version id holds letters, digits and . _ + - only.');
  await pin.fill('mc1.21.1-0.6.0');
  await page.getByRole('button', { name: 'Pin Sodium' }).click();
  await page.getByRole('status').filter({ hasText: 'Pinned to mc1.21.1-0.6.0.' }).waitFor();
  check((await alert('A version id').count()) === 0, 'the pin error went with the good pin');

  const fileName = page.getByLabel('File name', { exact: true });
  await fileName.fill('x.txt');
  await page.getByLabel('File address').fill('ftp://nope');
  await page.getByRole('button', { name: 'Add file' }).click();
  await besideField(fileName, 'A mod file is a .jar file.');
  await fileName.fill('x.jar');
  await page.getByRole('button', { name: 'Add file' }).click();
  await alert('Only https:// addresses are downloaded.').waitFor();
  check((await page.getByRole('list', { name: 'Files to install' }).getByRole('listitem').count()) === 0, 'no refused file is listed');

  // A verify's answer does not stay under the install after it, nor under another modpack.
  await page.getByRole('button', { name: 'Verify' }).click();
  await page.getByText('Every file is in place.').waitFor();
  await page.getByRole('button', { name: 'Install mod files' }).click();
  await page.getByText(/0 installed, 0 already there, 0 removed,\s+0 failed/).waitFor();
  check((await page.getByText('Every file is in place.').count()) === 0, 'the verify answer went with the install');
  await page.getByLabel('New modpack').fill('Second');
  await page.getByRole('button', { name: 'Create', exact: true }).click();
  await page.getByRole('button', { name: 'Delete Second' }).waitFor();
  if (await page.getByRole('button', { name: 'Use Second' }).count()) await page.getByRole('button', { name: 'Use Second' }).click();
  await page.getByRole('heading', { name: 'Second', exact: true }).waitFor();
  check((await page.getByText(/0 installed/).count()) === 0, 'the other modpack shows no install of this one');
  await page.getByRole('button', { name: 'Delete Second' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
  await page.getByRole('button', { name: 'Delete Second' }).waitFor({ state: 'detached' });

  await page.getByLabel('Modpack address').fill('ftp://nope/pack.mrpack');
  await page.getByRole('button', { name: 'Inspect' }).click();
  await besideField(page.getByLabel('Modpack address'), 'Only https:// addresses are downloaded.');
  await screenshot('fields-mods');

  // Game directories: the root, a duplicate and a file are refused at the form.
  await nav('Game directories').click();
  const folder = page.getByLabel('Folder', { exact: true });
  await page.getByLabel('Name', { exact: true }).fill('Mine');
  for (const [path, text] of [
    ['/', 'The root folder cannot be a game directory'],
    [env('RUVO_E2E_GAME_DIR') + '/', 'This folder is already in the list.'],
    ['games/modded', 'Give the full folder path, starting with /.'],
    [env('RUVO_E2E_FILE'), 'This path is a file, not a folder.'],
  ]) {
    await folder.fill(path);
    await page.getByRole('button', { name: 'Add', exact: true }).click();
    await besideField(folder, text);
  }
  await page.getByRole('button', { name: 'Browse…' }).click();
  await page.getByRole('status').filter({ hasText: 'This window has no file chooser: type the full path instead.' }).waitFor();

  // Settings: the Java path and the JVM arguments are warned about as typed, and not saved.
  await nav('Settings').click();
  const javaPath = page.getByLabel('Java executable');
  await javaPath.fill('java');
  await besideField(javaPath, 'Give the full path of the java executable, starting with /.');
  await javaPath.fill('/no/such/java');
  await javaPath.press('Tab');
  await besideField(javaPath, 'No usable Java at /no/such/java');
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await alert('No usable Java at /no/such/java').waitFor();
  check((await page.getByRole('status').filter({ hasText: 'Saved' }).count()) === 0, 'the missing Java was not saved');
  const jvm = page.getByLabel('JVM arguments');
  await jvm.fill('-Dname="a b');
  await besideField(jvm, 'A double quote is not closed.');
  await jvm.fill('-Dname="a b"');
  check((await alert('quote is not closed').count()) === 0, 'the closed quote is taken');
  const looks = await page.evaluate(() => {
    const box = document.querySelector('input[type="checkbox"]');
    const text = document.getElementById('java-path');
    return { check: getComputedStyle(box).accentColor, placeholder: getComputedStyle(text, '::placeholder').color };
  });
  check(looks.check === accent, `checkboxes take the accent (${looks.check})`);
  check(looks.placeholder.startsWith('rgba(154, 163, 178') || looks.placeholder === muted, `placeholders are muted (${looks.placeholder})`);
  await screenshot('fields-settings');
  await page.getByRole('button', { name: 'Revert' }).click();

  // Resource packs: a relative path and a zip that is none are refused; no file dialog here.
  await nav('Resource packs').click();
  await page.getByRole('button', { name: 'Add packs…' }).waitFor();
  const packPath = page.getByLabel('Pack path');
  await packPath.fill('relative/path.zip');
  await page.getByRole('button', { name: 'Import', exact: true }).click();
  await besideField(packPath, 'relative/path.zip is not a full path: give it starting with /.');
  await page.getByRole('button', { name: 'Add files…' }).click();
  await alert('This window has no file chooser: type the full path instead.').waitFor();
  await dropFile(page, env('RUVO_E2E_BROKEN'), 'Broken.zip');
  await alert('Broken.zip is not a zip file: it may be damaged or only named .zip.').waitFor();
  await dropFile(page, env('RUVO_E2E_RESOURCE_PACK'), basename(env('RUVO_E2E_RESOURCE_PACK')));
  await page.getByRole('list', { name: 'Resource packs' }).getByRole('listitem', { name: 'Faithful.zip' }).waitFor();
  check((await alert('Broken.zip').count()) === 0, 'the good drop ends the old complaint');

  // Shaders: a resource pack is no shader pack; a shader card keeps its buttons inside.
  await nav('Shaders').click();
  await page.getByRole('button', { name: 'Add the first shader pack…' }).waitFor();
  await dropFile(page, env('RUVO_E2E_RESOURCE_PACK'), 'Faithful.zip');
  await alert('Faithful.zip is a resource pack, not a shader pack.').waitFor();
  const shaderName = basename(env('RUVO_E2E_SHADER_PACK'));
  await dropFile(page, env('RUVO_E2E_SHADER_PACK'), shaderName);
  const card = page.getByRole('list', { name: 'Shader packs' }).getByRole('listitem', { name: shaderName });
  await card.waitFor();
  const [cardBox, deleteBox] = await Promise.all([card.boundingBox(), card.getByRole('button', { name: `Delete ${shaderName}` }).boundingBox()]);
  check(deleteBox.x + deleteBox.width <= cardBox.x + cardBox.width - 6, 'Delete keeps off the card edge');
  await page.getByRole('button', { name: `Export ${shaderName}` }).click();
  const saveAs = card.getByLabel('Save as');
  await saveAs.fill('shader.zip');
  await card.getByRole('button', { name: 'Save', exact: true }).click();
  await besideField(saveAs, 'Give the full path to save the shader pack at, starting with /.');
  await screenshot('fields-shaders');

  // Skins: styled controls, a cape card that says something, names checked before anything is sent.
  await nav('Skins').click();
  await page.getByRole('heading', { name: 'Skins', exact: true }).waitFor();
  await page.getByRole('region', { name: 'Cape' }).getByText(/capes/).waitFor();
  const styles = await page.evaluate(() => {
    const chooser = document.querySelector('label[for="skin-file"].button');
    const name = document.getElementById('skin-upload-name');
    const player = document.querySelector('input[aria-label="Player name"]');
    const file = document.getElementById('skin-file');
    return {
      chooser: chooser ? getComputedStyle(chooser).backgroundColor : null,
      name: getComputedStyle(name).backgroundColor,
      player: getComputedStyle(player).backgroundColor,
      fileWidth: file.getBoundingClientRect().width,
    };
  });
  check(styles.chooser === 'rgb(39, 43, 51)', `the file chooser looks like a button (${styles.chooser})`);
  check(styles.name === 'rgb(20, 22, 26)' && styles.player === 'rgb(20, 22, 26)', 'the text boxes look like the others');
  check(styles.fileWidth <= 1, 'the bare file input is not shown');
  await page.getByLabel('Player name').fill('a b!');
  await page.getByRole('button', { name: 'Search', exact: true }).click();
  await besideField(page.getByLabel('Player name'), 'Player names are 3 to 16 letters, digits or underscores.');
  check(searches.length === 0, `the bad name went nowhere (${searches.join(', ')})`);
  const creator = page.getByRole('region', { name: 'Skin creator' });
  await creator.getByRole('button', { name: 'Save to library' }).click();
  await besideField(creator.getByLabel('Name'), 'Give the skin a name to keep it in the library.');
  await creator.getByLabel('PNG file').fill('skin.png');
  await creator.getByRole('button', { name: 'Export', exact: true }).click();
  await besideField(creator.getByLabel('PNG file'), 'Give the full path of the PNG file, starting with /.');
  await screenshot('fields-skins');

  // Maintenance: clearing the caches asks first; an absent natives cache is nothing to clear.
  await nav('Maintenance').click();
  await page.getByRole('button', { name: 'Clear launch caches' }).click();
  const ask = page.getByRole('alertdialog');
  await ask.getByText('Clear the launch caches?').waitFor();
  await screenshot('fields-maintenance');
  await ask.getByRole('button', { name: 'Keep' }).click();
  await page.getByRole('button', { name: 'Clear natives cache' }).click();
  const nothing = page.getByRole('status').filter({ hasText: 'There was no natives cache of 1.21.1 to clear.' });
  await nothing.waitFor();
  check(!(await nothing.evaluate((element) => element.classList.contains('error'))), 'nothing to clear is no error');

  // Datapacks: no world yet, and the way to make one.
  await nav('Datapacks').click();
  await page.getByRole('button', { name: 'Go to Play' }).click();
  await page.getByRole('heading', { name: 'Version' }).waitFor();
});
