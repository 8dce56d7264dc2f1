// The stand-in game's launch as the crash and stop scenarios start it: the player Tester picks
// 1.20.1 from the served catalogue and presses Play.
export async function launchRelease(page) {
  const launchPanel = page.getByRole('region', { name: 'Launch', exact: true });
  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await page.getByText('Tester', { exact: true }).first().waitFor();
  await page.getByRole('option', { name: /1\.20\.1/ }).click();
  await page.locator('[role="option"][aria-selected="true"]', { hasText: '1.20.1' }).waitFor();
  await launchPanel.getByRole('button', { name: 'Play', exact: true }).click();
  return launchPanel;
}

// A launch on a busy machine: every file from the fakes, then a JVM start.
export const gameTime = 180_000;
