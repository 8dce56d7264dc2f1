// The Sharing panel's connection controls against a launcher whose address service says direct
// connections are not ready: Automatic shown for a missing preference file beside the methods an
// earlier run tried, Check again with the service's answer (the methods cleared), UPnP refused
// at the controls, the tunnel alone saved and shared, then Automatic saved while sharing (the
// restart runs a check that falls back to the tunnel), and the stop leaving the last message; a
// screenshot at each step.
import { openServerSection } from './server_section.mjs';
import { isBeside, run } from './harness.mjs';

await run(async ({ page, screenshot, check }) => {
  const nav = page.getByRole('navigation', { name: 'Main' });
  const main = page.locator('main');
  const sharing = page.getByRole('region', { name: 'Sharing' });
  const connection = sharing.getByRole('form', { name: 'Connection' });
  const methods = connection.getByRole('group', { name: 'Connection method' });
  const active = connection.getByLabel('Active path');
  const message = connection.getByLabel('Connection message');
  const save = connection.getByRole('button', { name: 'Save', exact: true });
  const phase = sharing.getByLabel('Sharing phase');
  const saidExactly = async (locator, text) => {
    await locator.getByText(text, { exact: true }).waitFor();
  };

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav.getByRole('button', { name: 'Server', exact: true }).click();
  await openServerSection(page, 'Sharing');
  await page.getByRole('heading', { name: 'Sharing', exact: true }).waitFor();
  await saidExactly(active, 'Tunnel');
  await saidExactly(message, 'Checking direct connection availability…');
  check(await methods.getByRole('radio', { name: 'Automatic' }).isChecked(), 'no file reads as Automatic');
  check(await save.isDisabled(), 'nothing to save before a change');
  // The methods an earlier run tried, each with its outcome and reason, in the order tried.
  const tried = connection.getByRole('list', { name: 'Methods tried' });
  await tried.getByText('Router discovery timed out. Using the next option.', { exact: true }).waitFor();
  const items = await tried.getByRole('listitem').allInnerTexts();
  check(
    items.length === 2 &&
      /^UPnP\s+failed:\s+Router discovery timed out\./.test(items[0]) &&
      /^NAT-PMP\s+passed:\s+Verified from outside your network and from this PC\.$/.test(items[1]),
    `methods shown: ${JSON.stringify(items)}`,
  );
  await screenshot('sharing-network-default');

  await connection.getByRole('button', { name: 'Check again' }).click();
  await saidExactly(message, 'Direct connections need the one-time RUVO DNS setup. Tunnel sharing remains available.');
  await tried.waitFor({ state: 'detached' });

  // A direct method while the service is not ready: refused where it was chosen, kept selected.
  await methods.getByRole('radio', { name: 'UPnP' }).check();
  await save.click();
  const refusal = connection.getByText('Direct connections are unavailable until DNS and public IPv4 are ready.');
  await refusal.waitFor();
  check(await isBeside(save, refusal), 'the refusal sits at the connection controls');
  check(await methods.getByRole('radio', { name: 'UPnP' }).isChecked(), 'the refused choice stays selected');
  await screenshot('sharing-network-upnp-refused');

  await methods.getByRole('radio', { name: 'A port forwarded by hand' }).check();
  await connection.getByLabel('Public port').waitFor();
  check(!(await refusal.count()), 'a new choice clears the refusal');
  await methods.getByRole('radio', { name: 'Tunnel only' }).check();
  check(!(await connection.getByLabel('Public port').count()), 'the port is asked only for a forwarding');
  await save.click();
  await connection.getByText('Saved.', { exact: false }).waitFor();

  // Shared with the tunnel alone.
  await main.getByRole('button', { name: 'Start', exact: true }).click();
  await page.getByLabel('Server phase').getByText('Running', { exact: true }).waitFor();
  await sharing.getByRole('button', { name: 'Start sharing' }).click();
  await saidExactly(phase, 'Online: friends can join');
  await saidExactly(message, 'Tunnel selected. Your address stays the same.');
  await saidExactly(active, 'Tunnel');
  await screenshot('sharing-network-tunnel');

  // Automatic saved while shared: sharing starts again and its check asks the service.
  await methods.getByRole('radio', { name: 'Automatic' }).check();
  await save.click();
  await saidExactly(message, 'Direct connections are not configured or no public IPv4 is available. Using the tunnel.');
  await saidExactly(phase, 'Online: friends can join');
  await saidExactly(active, 'Tunnel');
  check(await methods.getByRole('radio', { name: 'Automatic' }).isChecked(), 'the saved choice is shown');
  await screenshot('sharing-network-auto');

  await sharing.getByRole('button', { name: 'Stop sharing' }).click();
  await saidExactly(active, 'Not shared');
  await saidExactly(message, 'Direct connections are not configured or no public IPv4 is available. Using the tunnel.');
  await screenshot('sharing-network-stopped');

  await main.getByRole('button', { name: 'Stop', exact: true }).click();
  await page.getByLabel('Server phase').getByText('Stopped', { exact: true }).waitFor();
});
