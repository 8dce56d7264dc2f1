// The Server screen's Sharing panel against a launcher whose home holds an installed local
// server, a signed-in account, and loopback fakes of the address service and the relay: a status
// poll cut on its way to the core shown and then cleared, a taken name refused at its field, a
// free one reserved, the server started and shared until "online", the relay's drop reported
// with its message, and the server's stop ending the session; a
// screenshot at each step. Once online the scenario writes "<shots>/sharing-online" so that the
// test knows when to drop the relay.
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { openServerSection } from './server_section.mjs';
import { run } from './harness.mjs';

const shots = process.argv[3];

await run(async ({ page, screenshot, check }) => {
  const nav = page.getByRole('navigation', { name: 'Main' });
  const main = page.locator('main');
  const sharing = page.getByRole('region', { name: 'Sharing' });
  const reserveForm = page.getByRole('form', { name: 'Reserve an address' });
  const sharingPhase = sharing.getByLabel('Sharing phase');

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav.getByRole('button', { name: 'Server', exact: true }).click();
  await openServerSection(page, 'Sharing');
  await page.getByRole('heading', { name: 'Sharing', exact: true }).waitFor();
  await sharingPhase.getByText('Not shared', { exact: true }).waitFor();
  await screenshot('sharing-empty');

  // One status poll that never reaches the core: the panel stays and says so in words, and the
  // next poll takes the note away.
  let cut = false;
  await page.route('**/__ruvo/ipc/local_hosting_status', async (route) => {
    if (cut) return route.continue();
    cut = true;
    await route.abort('connectionfailed');
  });
  const pollNote = sharing.getByRole('alert').filter({ hasText: 'could not be reached' });
  await pollNote.waitFor();
  check(await sharingPhase.isVisible(), 'the panel stays through a failed poll');
  await screenshot('sharing-poll-failed');
  await pollNote.waitFor({ state: 'detached' });
  await page.unroute('**/__ruvo/ipc/local_hosting_status');

  // A name somebody else holds: the check says so as it is typed, the reservation is refused at
  // the field.
  const name = reserveForm.getByLabel('Address name');
  await name.fill('taken');
  await reserveForm.getByText('This name is not available.').waitFor();
  await reserveForm.getByRole('button', { name: 'Reserve' }).click();
  await reserveForm.getByText('This address is already taken. Choose another name.').waitFor();
  await screenshot('sharing-name-taken');

  await name.fill('friends');
  await reserveForm.getByText('This name is free.').waitFor();
  await reserveForm.getByRole('button', { name: 'Reserve' }).click();
  await sharing.getByText('friends.play.ruvohost.example', { exact: true }).waitFor();
  check(!(await reserveForm.getByText('This address is already taken. Choose another name.').count()), 'the refusal is gone');
  await screenshot('sharing-reserved');

  // Sharing needs the running server.
  await main.getByRole('button', { name: 'Start', exact: true }).click();
  await page.getByLabel('Server phase').getByText('Running', { exact: true }).waitFor();
  await sharing.getByRole('button', { name: 'Start sharing' }).click();
  await sharingPhase.getByText('Online: friends can join', { exact: true }).waitFor();
  await screenshot('sharing-online');
  await writeFile(path.join(shots, 'sharing-online'), 'online');

  // The test drops the relay's control connection.
  await sharingPhase.getByText('Sharing stopped with an error', { exact: true }).waitFor({ timeout: 60_000 });
  await sharing
    .getByText('The sharing connection failed or disconnected. Check your local server and relay setup.')
    .waitFor();
  await screenshot('sharing-dropped');

  // Shared again, then the server's stop ends the session.
  await sharing.getByRole('button', { name: 'Start sharing' }).click();
  await sharingPhase.getByText('Online: friends can join', { exact: true }).waitFor();
  await main.getByRole('button', { name: 'Stop', exact: true }).click();
  await page.getByLabel('Server phase').getByText('Stopped', { exact: true }).waitFor();
  await sharingPhase.getByText('Not shared', { exact: true }).waitFor();
  check(
    !(await sharing.getByText('The sharing connection failed or disconnected.', { exact: false }).count()),
    'the stop clears the failure message',
  );
  await screenshot('sharing-server-stopped');
});
