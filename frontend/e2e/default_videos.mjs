// The Settings' default videos against a launcher whose video service is a trickling fake that
// holds its list until the page has chosen: the cached list shows, the chosen video is marked and
// asked for first, and once the service answers every bar runs to complete.
//   RUVO_E2E_RELEASE: the address that lets the fake answer the list.
import { run } from './harness.mjs';

await run(async ({ page, screenshot, check }) => {
  const nav = (name) => page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name });
  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav('Settings').click();
  const section = page.getByRole('region', { name: 'Background', exact: true });
  await section.getByLabel('Behind the screens').selectOption('default');
  const list = section.getByRole('list', { name: 'Default videos' });
  const video = (label) => list.getByRole('listitem', { name: label, exact: true });
  await video('Night Sky').waitFor();
  await video('Alpha').waitFor();
  await list.scrollIntoViewIfNeeded();
  await screenshot('default-videos-listed');

  await video('Night Sky').getByRole('radio').check();
  await page.getByRole('button', { name: 'Save' }).click();
  await page.getByRole('status').getByText('Saved').waitFor();

  // Only now may the service answer: the downloads begin with the chosen video.
  const released = await fetch(process.env.RUVO_E2E_RELEASE);
  check(released.ok, `the fake took the release: ${released.status}`);

  for (const label of ['Night Sky', 'Alpha']) {
    await video(label).locator('[data-status="complete"]').waitFor();
    const bar = video(label).getByRole('progressbar');
    if ((await bar.count()) > 0) check((await bar.evaluate((element) => element.value)) === 1, `the bar of ${label} is full`);
  }
  check(await video('Night Sky').getByRole('radio').isChecked(), 'the chosen video stays chosen');
  await list.scrollIntoViewIfNeeded();
  await screenshot('default-videos-complete');
});
