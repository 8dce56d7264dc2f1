// The Datapacks screen against a launcher whose saves folder holds two worlds, against loopback
// fakes of Modrinth's API and file host and of a CurseForge file host. The newer world holds the
// player's own MyOwn.zip and ruvo-abc-v1.zip, installed earlier from Modrinth: find its update and
// apply it, search Modrinth and install a hit, install a CurseForge file, remove the own pack.
//   RUVO_E2E_VERSION  the game version; RUVO_E2E_CF_URL the CurseForge file's address,
//   RUVO_E2E_CF_SHA1  its SHA-1
import { run } from './harness.mjs';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`the scenario needs ${name}`);
  return value;
};

await run(async ({ page, screenshot, check }) => {
  const nav = (name) => page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name });
  const worlds = page.getByRole('list', { name: 'Worlds' });
  const installed = page.getByRole('list', { name: 'Datapacks of New World' });
  // The status the page shows after an action, or the core's refusal as the failure.
  const expectStatus = async (text) => {
    const outcome = page.getByRole('status').getByText(text).or(page.getByRole('alert'));
    await outcome.first().waitFor();
    const refusal = page.getByRole('alert');
    if ((await refusal.count()) > 0) check(false, `${text} was refused: ${await refusal.first().textContent()}`);
  };

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav('Datapacks').click();
  await page.getByRole('heading', { name: 'Datapacks', exact: true }).waitFor();
  await page.getByLabel('Minecraft version').fill(env('RUVO_E2E_VERSION'));

  // Newest world first, and chosen.
  await worlds.getByRole('button').first().waitFor();
  const order = await worlds.getByRole('button').evaluateAll((buttons) => buttons.map((button) => button.querySelector('.name')?.textContent));
  check(JSON.stringify(order) === JSON.stringify(['New World', 'Old World']), `worlds newest first: ${order}`);
  await installed.getByRole('listitem', { name: 'ruvo-abc-v1.zip' }).waitFor();
  await installed.getByRole('listitem', { name: 'MyOwn.zip' }).getByText('Own', { exact: true }).waitFor();

  // The update of the Modrinth pack.
  await page.getByRole('button', { name: 'Check for updates' }).click();
  const updates = page.getByRole('list', { name: 'Updates' });
  await updates.getByText('abc → 2.0').waitFor();
  await screenshot('datapacks');
  await updates.getByRole('button', { name: 'Update abc' }).click();
  await expectStatus('Installed ruvo-abc-v2.zip.');
  await installed.getByRole('listitem', { name: 'ruvo-abc-v2.zip' }).waitFor();
  check((await installed.getByRole('listitem', { name: 'ruvo-abc-v1.zip' }).count()) === 0, 'the old version is gone');

  // Search Modrinth and install a hit.
  await page.getByLabel('Search datapacks').fill('trees');
  await page.getByRole('button', { name: 'Search', exact: true }).click();
  const results = page.getByRole('list', { name: 'Search results' });
  await results.getByText('Better Trees').waitFor();
  await page.getByText('1–1 of 1').waitFor();
  await results.getByRole('button', { name: 'Install Better Trees' }).click();
  await expectStatus('Installed ruvo-trees-t1.zip.');
  await installed.getByRole('listitem', { name: 'ruvo-trees-t1.zip' }).waitFor();

  // A CurseForge file by its ids and address; a bad id is refused by the page first.
  await page.getByLabel('CurseForge project id').fill('0');
  await page.getByLabel('CurseForge file id').fill('200');
  await page.getByLabel('CurseForge file address').fill(env('RUVO_E2E_CF_URL'));
  await page.getByRole('button', { name: 'Install file' }).click();
  await page.getByRole('alert').getByText('Give the CurseForge project and file ids as whole numbers.').waitFor();
  await page.getByLabel('CurseForge project id').fill('12');
  await page.getByLabel('CurseForge SHA-1').fill(env('RUVO_E2E_CF_SHA1'));
  await page.getByRole('button', { name: 'Install file' }).click();
  await page.getByRole('alert').waitFor({ state: 'detached' });
  await expectStatus('Installed ruvo-cf12-200.zip.');
  await installed.getByRole('listitem', { name: 'ruvo-cf12-200.zip' }).waitFor();

  // Remove the player's own pack after confirming.
  await page.getByRole('button', { name: 'Remove MyOwn.zip' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Remove' }).click();
  await installed.getByRole('listitem', { name: 'MyOwn.zip' }).waitFor({ state: 'detached' });

  // The other world has its own, empty list.
  await worlds.getByRole('button', { name: /Old World/ }).click();
  await page.getByText('This world has no datapacks.').waitFor();
  await worlds.getByRole('button', { name: /New World/ }).click();
  await page.getByRole('heading', { name: 'Modrinth' }).scrollIntoViewIfNeeded();
  await screenshot('datapacks-installed');
});
