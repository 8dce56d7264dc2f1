// The Server screen's panel for a world the game offers: the C++ test has posted the offer to
// the receiver with the transfer file's token; the page finds it by polling, shows the world
// and its name, and the player copies it into the server. RUVO_E2E_IMPORT_NAME is the name the
// offer gave the world.
import { openServerSection } from './server_section.mjs';
import { run } from './harness.mjs';

const name = process.env.RUVO_E2E_IMPORT_NAME;

await run(async ({ page, screenshot, check }) => {
  check(name, 'the test names the offered world');
  const nav = page.getByRole('navigation', { name: 'Main' });
  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav.getByRole('button', { name: 'Server', exact: true }).click();
  const panel = page.getByRole('region', { name: 'World from the game', exact: true });
  await panel.waitFor();
  check((await panel.innerText()).includes(name), 'the panel names the world as the game asked');
  check((await panel.innerText()).includes('Survival'), 'the panel names the save folder');
  await screenshot('world-import-offered');

  await panel.getByRole('button', { name: 'Copy into server' }).click();
  await panel.waitFor({ state: 'detached' });
  await openServerSection(page, 'Worlds and backups');
  const worlds = page.getByRole('list', { name: 'Server worlds' });
  await worlds.getByRole('listitem').filter({ has: page.getByText(name, { exact: true }) }).waitFor();
  await screenshot('world-import-approved');
});
