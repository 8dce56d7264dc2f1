// The page opens in the run's shared browser (browser_server.mjs) when one is named, and in a
// browser of its own when none is; RUVO_E2E_EXPECT_SHARED says which the test expects.
import { run } from './harness.mjs';

await run(async ({ page, check, shared }) => {
  const expected = process.env.RUVO_E2E_EXPECT_SHARED === '1';
  check(shared === expected, `the page opened in ${shared ? 'the shared browser' : 'a browser of its own'}`);
  await page.getByRole('navigation', { name: 'Main' }).waitFor();
});
