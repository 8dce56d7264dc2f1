// The background against a launcher whose settings name a red picture of the backgrounds folder:
// it shows behind the screens through the asset protocol, the page's accent is the colour the core
// finds in it, and the Settings' Background section changes the glass and the background.
//   RUVO_E2E_ACCENT: the accent the core finds in the picture.
import { run } from './harness.mjs';

// A 1 × 1 opaque PNG.
const onePixelPng = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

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
  // The library's commands are there: no note of their absence, and a picture imports, takes a
  // new name and goes again.
  check((await section.getByRole('note').count()) === 0, 'the section does not explain a missing library');
  await section.getByLabel('Import a picture or video').setInputFiles({
    name: 'My Photo.png',
    mimeType: 'image/png',
    buffer: Buffer.from(onePixelPng, 'base64'),
  });
  const imported = section.getByRole('listitem').filter({ hasText: /\d+-My_Photo\.png/ });
  await imported.getByText('In use').waitFor();
  const storedName = (await imported.locator('.name').textContent()).trim();
  await imported.getByRole('button', { name: `Rename ${storedName}` }).click();
  const nameField = section.getByLabel(`New name for ${storedName}`);
  await nameField.fill('  Beach: day?  ');
  await nameField.press('Enter');
  const renamedName = storedName.replace('My_Photo', 'Beach day');
  const renamed = section.getByRole('listitem').filter({ hasText: renamedName });
  await renamed.waitFor();
  await renamed.getByRole('button', { name: `Remove ${renamedName}` }).click();
  await renamed.getByRole('button', { name: 'Remove', exact: true }).click();
  await renamed.waitFor({ state: 'detached' });
  await tile.getByRole('button', { name: 'Use red.png' }).click();
  await tile.getByText('In use').waitFor();
  // The tile shows the thumbnail copy the core made.
  await page.waitForFunction(() =>
    [...document.querySelectorAll('.tile img')].some((image) => decodeURIComponent(image.getAttribute('src') ?? '').includes('_ithumb256.jpg')),
  );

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
