// When the loopback proxy could not start, a default video that is not downloaded plays from the
// video service's own address, as the core hands it out.
//   RUVO_E2E_SERVICE_ORIGIN: the video service's https origin as the launcher names it.
//   RUVO_E2E_SERVICE_STAND_IN: the loopback server that answers for it here (plain http).
import { run } from './harness.mjs';

const serviceOrigin = process.env.RUVO_E2E_SERVICE_ORIGIN;
const standIn = process.env.RUVO_E2E_SERVICE_STAND_IN;

await run(
  async ({ page, screenshot, check }) => {
    const video = page.locator('.background[data-scene="default"] video');
    await video.waitFor();
    const source = await video.getAttribute('src');
    check(source === `${serviceOrigin}/backend/videos/clip.webm`, `the video comes from the service: ${source}`);
    await page.waitForFunction(() => {
      const element = document.querySelector('.background video');
      if (!(element instanceof HTMLVideoElement)) return false;
      if (element.paused) void element.play().catch(() => {});
      return element.readyState >= 2 && element.currentTime > 0.2;
    });
    const error = await video.evaluate((element) => element.error?.message ?? null);
    check(error === null, `the video plays without an error: ${error}`);
    await screenshot('default-video-from-the-service');
  },
  {
    allowedOrigins: [serviceOrigin],
    // The page asks the https address; the stand-in answers it, byte ranges and all.
    prepareContext: (context) =>
      context.route(`${serviceOrigin}/**`, async (route) => {
        const url = new URL(route.request().url());
        const response = await route.fetch({ url: `${standIn}${url.pathname}${url.search}` });
        await route.fulfill({ response });
      }),
  },
);
