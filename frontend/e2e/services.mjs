// Every screen that needs one of the maker's services, with each of them at a loopback port that
// refuses and no Discord application id: the screen says in words what could not be reached (a
// retry where one helps) and never waits for ever; raw error text is nowhere on show. One picture
// per screen, services-<screen>.png. A launcher with one account (Alex).
import { run, visibleRawShapes } from './harness.mjs';
import { openServerSection } from './server_section.mjs';

// The chosen default video plays through the launcher's loopback proxy, at a port it chose.
const videoProxy = /^http:\/\/127\.0\.0\.1:\d+\/v\/[^/]+$/;

// The browser reports the refused signalling connection on its console itself.
const refusedSignalling = /^WebSocket connection to 'ws:\/\/127\.0\.0\.1:\d+\/play-together' failed: .*ERR_CONNECTION_REFUSED/;

await run(async ({ page, screenshot, check }) => {
  const nav = (name) => page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name, exact: true });
  const main = page.locator('main');
  // The screen is pictured once it has said its piece, and shows no raw error text.
  const pictured = async (name) => {
    const raw = await visibleRawShapes(page);
    check(raw.length === 0, `${name} shows raw error text: ${raw.join(' | ')}`);
    await screenshot(`services-${name}`);
  };

  // Play: the version catalogue, with a retry that asks again and fails the same way.
  await page.getByRole('heading', { name: 'Version' }).waitFor();
  const catalogue = main.getByRole('alert').filter({ hasText: 'The version catalogue could not be reached. Check the connection, or type a version.' });
  await catalogue.waitFor();
  await catalogue.getByRole('button', { name: 'Try again' }).click();
  await catalogue.waitFor();
  await pictured('catalogue');

  // Play together: joining needs the signalling service.
  const together = page.getByRole('region', { name: 'Play together' });
  await together.getByLabel('Friend’s invite code').fill('K7Q2-M9XD');
  await together.getByRole('button', { name: 'Join', exact: true }).click();
  await together.getByText('The Play together service could not be reached.').waitFor();
  await together.scrollIntoViewIfNeeded();
  await pictured('play-together');

  // Friends: the social service.
  await nav('Friends').click();
  await main.getByText('The social service is not connected.', { exact: false }).waitFor();
  await pictured('friends');

  // Server: the Sharing panel reserves its address at the address service.
  await nav('Server').click();
  await openServerSection(page, 'Sharing');
  const reserveForm = page.getByRole('form', { name: 'Reserve an address' });
  await reserveForm.getByLabel('Address name').fill('friends');
  await reserveForm.getByRole('button', { name: 'Reserve', exact: true }).click();
  await reserveForm.getByRole('alert').first().waitFor();
  await page.getByRole('region', { name: 'Sharing' }).scrollIntoViewIfNeeded();
  await pictured('sharing');

  // Settings: the default videos' list, fetched again on retry (the run fails again and says so).
  await nav('Settings').click();
  await page.locator('#background-mode').selectOption('default');
  const videos = page.getByRole('group', { name: 'Default videos' });
  const notFetched = videos.getByText('The list of default videos could not be fetched from the video service.');
  await notFetched.waitFor();
  await videos.getByRole('button', { name: 'Try again' }).click();
  await notFetched.waitFor();
  check(!(await videos.getByText(/No default videos yet/).count()), 'the picker does not wait for a list that is not coming');
  await videos.scrollIntoViewIfNeeded();
  await pictured('default-videos');

  // Settings: Discord presence and the account link without an application id.
  const presence = page.locator('#presence');
  await main.getByText('Discord is not configured in this build, so RUVO cannot show what you play there.').waitFor();
  check(await presence.isDisabled(), 'the presence switch cannot be turned on');
  check(!(await presence.isChecked()), 'the presence switch does not claim presence is on');
  const account = page.getByRole('group', { name: 'Discord account' });
  await account.getByText('Discord is not configured in this build, so no Discord account can be linked.').waitFor();
  check(!(await account.getByRole('button', { name: 'Link Discord' }).count()), 'no link is offered that cannot work');
  await account.getByText('Details').first().click();
  await account.getByText('DISCORD_APPLICATION_ID', { exact: false }).first().waitFor();
  await presence.scrollIntoViewIfNeeded();
  await pictured('discord');

  // Maintenance: the update check.
  await nav('Maintenance').click();
  await main.getByRole('button', { name: 'Check for updates' }).click();
  await main.getByText('The update service could not be reached.', { exact: false }).waitFor();
  await pictured('updates');
}, { allowedOrigins: [videoProxy], expectedConsoleErrors: [refusedSignalling] });
