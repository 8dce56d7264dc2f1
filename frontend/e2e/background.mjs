// The background against a launcher whose settings name a red picture of the backgrounds folder:
// it shows behind the screens through the asset protocol, the page's accent is the colour the core
// finds in it, and the Settings' Background section changes the glass and the background.
//   RUVO_E2E_ACCENT: the accent the core finds in the picture.
import { run } from './harness.mjs';

const accentOf = (page) =>
  page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--accent').trim());

async function waitForAccent(page, wanted) {
  await page.waitForFunction(
    (hex) => getComputedStyle(document.documentElement).getPropertyValue('--accent').trim() === hex,
    wanted,
  );
}

await run(async ({ page, screenshot, check }) => {
  const nav = (name) => page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name });
  const wantedAccent = process.env.RUVO_E2E_ACCENT ?? '#ff0000';

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  const picture = page.locator('.background[data-scene="image"] img');
  await picture.waitFor();
  await page.waitForFunction(() => {
    const image = document.querySelector('.background img');
    return image instanceof HTMLImageElement && image.complete && image.naturalWidth > 0;
  });
  const source = new URL(await picture.getAttribute('src'), page.url());
  check(source.origin === new URL(page.url()).origin && source.pathname.startsWith('/__ruvo/asset/'),
    `the picture comes through the asset protocol: ${source}`);
  check((await picture.evaluate((image) => image.naturalWidth)) === 96, 'the picture is the one in the folder');

  await waitForAccent(page, wantedAccent);
  // The home has no account, so the launch button leads to the sign-in; it wears the accent all the same.
  const play = page.getByRole('region', { name: 'Launch' }).getByRole('button', { name: 'Sign in to play', exact: true });
  const playColour = await play.evaluate((button) => getComputedStyle(button).backgroundColor);
  check(playColour === 'rgb(255, 0, 0)', `the Play button wears the accent: ${playColour}`);
  await screenshot('background');

  await nav('Settings').click();
  const section = page.getByRole('region', { name: 'Background', exact: true });
  await section.waitFor();
  const tile = section.getByRole('listitem').filter({ hasText: 'red.png' });
  await tile.getByText('In use').waitFor();
  // Without the library's commands the section says so; with them it offers the import.
  const note = section.getByRole('note');
  const importer = section.getByLabel('Import a picture or video');
  check((await note.count()) + (await importer.count()) === 1, 'the section either explains the missing library or offers the import');

  await section.getByLabel('Glass style').selectOption('solid');
  await page.waitForFunction(() => document.documentElement.dataset.glass === 'solid');
  await section.getByLabel('Behind the screens').selectOption('color');
  await section.getByLabel('Colour', { exact: true }).fill('#2050a0');
  await page.locator('.background[data-scene="color"]').waitFor();
  await waitForAccent(page, '#2050a0');

  await page.getByRole('button', { name: 'Save' }).click();
  await page.getByRole('status').getByText('Saved').waitFor();
  check((await accentOf(page)) === '#2050a0', 'the saved colour stays the accent');
  await screenshot('settings-background');
});
