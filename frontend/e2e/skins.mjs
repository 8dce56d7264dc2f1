// The Skins screen against a launcher signed in to the skin services fake: upload a PNG and see it
// worn and in the library, wear the earlier skin again, find a player and keep their skin, pick a
// cape, keep and export a skin painted in the creator, rename and remove skins, drop a PNG.
//   RUVO_E2E_SKIN_FILE: the PNG to upload; RUVO_E2E_PLAYER: a player the fake knows;
//   RUVO_E2E_ACCOUNT: the signed-in account's name; RUVO_E2E_CAPE: the name of a cape it owns;
//   RUVO_E2E_EXPORT: where the creator exports its skin.
import { readFileSync } from 'node:fs';
import { run } from './harness.mjs';

const skinFile = process.env.RUVO_E2E_SKIN_FILE;
const player = process.env.RUVO_E2E_PLAYER ?? 'Notch';
const account = process.env.RUVO_E2E_ACCOUNT ?? 'FakePlayer';
const cape = process.env.RUVO_E2E_CAPE ?? 'Migrator';

// The colour of one pixel of a canvas, as [r, g, b, a].
const pixelOf = (canvas, x, y) =>
  canvas.evaluate((element, [px, py]) => Array.from(element.getContext('2d').getImageData(px, py, 1, 1).data), [x, y]);

await run(async ({ page, screenshot, check }) => {
  check(skinFile, 'RUVO_E2E_SKIN_FILE names the PNG to upload');
  const nav = (name) => page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name });
  const entry = (label) => page.locator(`ul.library li[aria-label="${label}"]`);

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav('Skins').click();
  await page.getByRole('heading', { name: 'Skins', exact: true }).waitFor();
  // The worn skin is in the library under the account's name from the first look.
  await entry(account).getByText('Worn').waitFor();

  // Upload: the picked file is drawn at once, front and back, before it is sent.
  await page.getByLabel('Skin file').setInputFiles(skinFile);
  const front = page.getByRole('region', { name: 'e2e-upload' }).getByLabel('Front view');
  await front.waitFor();
  await page.waitForFunction((canvas) => canvas.getContext('2d').getImageData(48, 16, 1, 1).data[3] === 255, await front.elementHandle());
  // The test's file has a red face: the face's pixels land at the front of the head.
  const face = await pixelOf(front, 6 * 8 + 2, 2 * 8 + 2);
  check(face[0] > 200 && face[1] < 60 && face[3] === 255, `the face is drawn from the file: ${face}`);
  await page.getByRole('button', { name: 'Upload and wear' }).click();
  await page.getByRole('status').getByText('Skin uploaded and worn.').waitFor();
  await entry('e2e-upload').getByText('Worn').waitFor();
  check((await entry('e2e-upload').locator('img').count()) === 1, 'the uploaded skin has a head image');

  // Wear the earlier skin again from the library.
  await page.getByRole('button', { name: `Wear ${account}` }).click();
  await entry(account).getByText('Worn').waitFor();
  check((await entry('e2e-upload').getByText('Worn').count()) === 0, 'only one skin is worn');

  // Find a player and keep their skin.
  await page.getByLabel('Player name').fill(player);
  await page.getByRole('button', { name: 'Search', exact: true }).click();
  const found = page.getByRole('group', { name: `Player ${player}` });
  await found.waitFor();
  await found.getByAltText(`${player}'s face`).waitFor();
  await found.getByRole('button', { name: 'Save to library' }).click();
  await entry(player).waitFor();

  // Pick a cape.
  await page.getByRole('radio', { name: cape }).check();
  await page.getByRole('status').getByText('Cape changed.').waitFor();
  check(await page.getByRole('radio', { name: cape }).isChecked(), 'the cape the profile shows is the chosen one');

  // Paint one pixel in the creator and keep the skin.
  const creator = page.getByRole('region', { name: 'Skin creator' });
  await creator.getByLabel('Skin texture to paint').click({ position: { x: 10 * 6 + 3, y: 10 * 6 + 3 } });
  await creator.getByLabel('Name').fill('Painted');
  await creator.getByRole('button', { name: 'Save to library' }).click();
  await entry('Painted').waitFor();
  await page.getByRole('button', { name: 'Show Painted' }).click();
  await page.getByRole('region', { name: 'Painted' }).getByLabel('Front view').waitFor();
  if (process.env.RUVO_E2E_EXPORT) {
    await creator.getByLabel('PNG file').fill(process.env.RUVO_E2E_EXPORT);
    await creator.getByRole('button', { name: 'Export' }).click();
    await page.getByRole('status').getByText(`Saved to ${process.env.RUVO_E2E_EXPORT}.`).waitFor();
  }

  // Rename one skin and remove another after confirming.
  await page.getByRole('button', { name: 'Rename Painted' }).click();
  await page.getByLabel('New name for Painted').fill('Painted by me');
  await page.getByRole('button', { name: 'Save name' }).click();
  await entry('Painted by me').waitFor();
  await page.getByRole('button', { name: 'Remove e2e-upload' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Remove' }).click();
  await entry('e2e-upload').waitFor({ state: 'detached' });
  check((await page.getByRole('button', { name: `Remove ${account}` }).count()) === 0, 'the worn skin offers no removal');

  // A PNG dropped on the upload panel is picked as the file is.
  const bytes = Array.from(readFileSync(skinFile));
  const dropped = await page.evaluateHandle((data) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], 'dropped.png', { type: 'image/png' }));
    return transfer;
  }, bytes);
  await page.getByRole('region', { name: 'Upload a skin' }).dispatchEvent('drop', { dataTransfer: dropped });
  await page.getByRole('region', { name: 'dropped' }).getByLabel('Back view').waitFor();
  check((await page.getByLabel('Name', { exact: true }).first().inputValue()) === 'dropped', 'the dropped file names the skin');

  await page.getByRole('heading', { name: 'Skins', exact: true }).scrollIntoViewIfNeeded();
  await screenshot('skins');
  await page.getByRole('heading', { name: 'Find a player' }).scrollIntoViewIfNeeded();
  await screenshot('skins-search');
});
