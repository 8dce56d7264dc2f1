// The Server screen's Automation and Backups panels against a launcher whose home holds an
// installed, stopped local server; a screenshot at each step.
//   plans: plans saved and read back after a reload, a daily time refused beside the plans, a
//          manual backup listed, and a confirmed restore.
//   broken: a plans file that does not read, two backups and an interrupted restore's notice:
//           the plans' error beside the whole backup list, whose restore still works.
//   node e2e/server_automation.mjs <address> <shots> plans|broken
import { openServerSection } from './server_section.mjs';
import { run } from './harness.mjs';

const [step] = process.argv.slice(4);

async function broken({ page, screenshot, check }) {
  const nav = page.getByRole('navigation', { name: 'Main' });
  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav.getByRole('button', { name: 'Server', exact: true }).click();
  await openServerSection(page, 'Automation');
  const plans = page.getByRole('form', { name: 'Automation plans' });
  const unreadable = plans.getByRole('alert').filter({ hasText: 'The automation plans could not be read.' });
  await unreadable.waitFor();
  const raw = await unreadable.locator('details pre').textContent();
  check(raw?.startsWith('Could not read server data: '), `the reader's text is under Details (got ${raw})`);
  await page.getByRole('note', { name: 'Last automatic action' }).getByText('Invalid restore recovery journal.').waitFor();
  await plans.scrollIntoViewIfNeeded();
  await screenshot('server-automation-broken');
  await openServerSection(page, 'Worlds and backups');
  const backups = page.getByRole('list', { name: 'Server backups' });
  await backups.getByRole('button', { name: /^Restore Scheduled backup/ }).waitFor();
  check((await backups.getByRole('button', { name: /^Restore / }).count()) === 2, 'both backups are offered for restore');
  await backups.scrollIntoViewIfNeeded();
  await screenshot('server-automation-broken-backups');

  await backups.getByRole('button', { name: /^Restore Manual backup/ }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Restore' }).click();
  await page.getByText('Backup restored. The server stays stopped.').waitFor();
  await screenshot('server-automation-broken-restored');
}

async function plansAndBackup({ page, screenshot, check }) {
  const nav = page.getByRole('navigation', { name: 'Main' });
  const plans = page.getByRole('form', { name: 'Automation plans' });
  const openServer = async () => {
    await page.getByRole('heading', { name: 'Version' }).waitFor();
    await nav.getByRole('button', { name: 'Server', exact: true }).click();
    await openServerSection(page, 'Automation');
    await page.getByRole('heading', { name: 'Automation', exact: true }).waitFor();
  };
  await openServer();
  await screenshot('server-automation-empty');

  // A restart at a time that does not exist: refused beside the plans, nothing saved.
  await plans.getByLabel('Let friends join').check();
  const restarts = plans.getByRole('group', { name: 'Scheduled restarts' });
  await restarts.getByRole('button', { name: 'Add' }).click();
  await restarts.getByLabel('Time (HH:MM)').fill('24:00');
  await plans.getByRole('button', { name: 'Save plans' }).click();
  await plans.getByText('Use HH:MM for a daily schedule.').waitFor();
  await screenshot('server-automation-refused');

  await restarts.getByLabel('Time (HH:MM)').fill('04:30');
  await restarts.getByLabel('Announce').check();
  await plans.getByRole('button', { name: 'Save plans' }).click();
  await page.getByText('Plans saved.').waitFor();

  // Read back from the core after a reload.
  await page.reload();
  await openServer();
  await restarts.getByLabel('Time (HH:MM)').waitFor();
  check((await restarts.getByLabel('Time (HH:MM)').inputValue()) === '04:30', 'the saved time is read back');
  check(await plans.getByLabel('Let friends join').isChecked(), 'the saved switch is read back');
  check(await restarts.getByLabel('Announce').isChecked(), 'the saved announcement is read back');
  await screenshot('server-automation-saved');

  // A manual backup of the stopped server, then its restore behind the confirmation.
  await openServerSection(page, 'Worlds and backups');
  await page.getByRole('button', { name: 'Back up now' }).click();
  await page.getByText('Backup taken.').waitFor();
  const backups = page.getByRole('list', { name: 'Server backups' });
  await backups.getByText('Manual backup', { exact: true }).waitFor();
  await screenshot('server-automation-backup');
  await backups.getByRole('button', { name: /^Restore Manual backup/ }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Restore' }).click();
  await page.getByText('Backup restored. The server stays stopped.').waitFor();
  await screenshot('server-automation-restored');
}

await run(step === 'broken' ? broken : plansAndBackup);
