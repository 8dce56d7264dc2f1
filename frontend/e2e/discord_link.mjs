// Links a Discord account from Settings against a loopback fake of Discord: the authorize page
// (opened in a tab of its own, as the browser would) sends the browser to the launcher's
// receiver, the page exchanges the code at the fake's token endpoint, reads the user and the
// core stores the link; then the account is unlinked.
//   RUVO_E2E_DISCORD_ORIGIN: the fake's origin, the one place besides its own the page may reach.
import { join } from 'node:path';
import { run } from './harness.mjs';

const discord = process.env.RUVO_E2E_DISCORD_ORIGIN;

await run(
  async ({ page, screenshot, check, browser }) => {
    check(!!discord, 'RUVO_E2E_DISCORD_ORIGIN names the fake');
    const nav = (name) => page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name });
    await nav('Settings').click();
    await page.getByRole('heading', { name: 'Settings' }).waitFor();
    const state = page.getByTestId('discord-state');
    await state.getByText('No Discord account linked.').waitFor();

    await page.getByRole('button', { name: 'Link Discord' }).click();
    const shown = page.getByTestId('discord-url');
    await shown.waitFor();
    const url = await shown.inputValue();
    check(url.startsWith(`${discord}/oauth2/authorize?`), `the address is the fake's authorize page: ${url}`);
    await screenshot('discord-link-started');

    // The tab the player's browser would open; it lives in a context of its own.
    const tabs = await browser.newContext();
    try {
      const tab = await tabs.newPage();
      await tab.goto(url);
      check((await tab.title()) === 'Discord authorized', `the receiver's page says so, not "${await tab.title()}"`);
      check(new URL(tab.url()).pathname === '/discord-oauth', `the tab ended at the receiver: ${tab.url()}`);
      await tab.screenshot({ path: join(process.argv[3], 'discord-authorized-tab.png') });
    } finally {
      await tabs.close();
    }

    await state.getByText('Linked as Nelly').waitFor();
    check((await page.getByTestId('discord-url').count()) === 0, 'the address goes once linked');
    await screenshot('discord-linked');

    await page.getByRole('button', { name: 'Unlink Discord' }).click();
    await state.getByText('No Discord account linked.').waitFor();
    check((await page.getByTestId('discord-error').count()) === 0, 'no error on the way');
  },
  { allowedOrigins: [discord] },
);
