// Stop while the game runs: the stand-in game lives for a minute; Stop ends it, the exit event
// ends the view's running state and Play is offered again. The test checks the process is gone.
import { run } from './harness.mjs';
import { gameTime, launchRelease } from './launch_1_20_1.mjs';

await run(async ({ page, screenshot, check }) => {
  const launchPanel = await launchRelease(page);
  const play = launchPanel.getByRole('button', { name: 'Play', exact: true });
  await launchPanel.getByText('Minecraft is running.').waitFor({ timeout: gameTime });
  await page.getByRole('region', { name: 'Launch log', exact: true }).getByText(/\[fake-game\] started with \d+ arguments/).waitFor();
  await screenshot('stop-running');
  await launchPanel.getByRole('button', { name: 'Stop', exact: true }).click();

  await launchPanel.getByText('Minecraft has closed.').waitFor();
  check((await launchPanel.getByText('Minecraft is running.').count()) === 0, 'the running state ended');
  check((await launchPanel.locator('.diagnosis').count()) === 0, 'a stop is no crash');
  check((await launchPanel.getByRole('alert').count()) === 0, 'the stop reported no error');
  check(await play.isEnabled(), 'Play is offered again');
  check(!(await page.evaluate(() => window.__RUVO_SHELL__.invoke('get_minecraft_running', {}))), 'the core no longer counts a running game');
  await screenshot('stop-stopped');
});
