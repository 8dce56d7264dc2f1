// A default video that is not downloaded plays behind the screens through the loopback proxy,
// which streams it from the video service by byte ranges: it starts, seeks and plays on.
//   RUVO_E2E_PROXY_ORIGIN: the proxy's origin, the one the page may reach beside its own.
import { run } from './harness.mjs';

const proxyOrigin = process.env.RUVO_E2E_PROXY_ORIGIN;

await run(
  async ({ page, screenshot, check }) => {
    const video = page.locator('.background[data-scene="default"] video');
    await video.waitFor();
    const source = await video.getAttribute('src');
    check(source === `${proxyOrigin}/v/clip.webm`, `the video comes through the proxy: ${source}`);

    const played = (from) =>
      page.waitForFunction((start) => {
        const element = document.querySelector('.background video');
        if (!(element instanceof HTMLVideoElement)) return false;
        if (element.paused) void element.play().catch(() => {});
        return element.readyState >= 2 && element.currentTime > start + 0.2;
      }, from);
    await played(0);

    await page.evaluate(
      () =>
        new Promise((resolve) => {
          const element = document.querySelector('.background video');
          element.addEventListener('seeked', resolve, { once: true });
          element.currentTime = 25;
        }),
    );
    await played(25);
    const error = await video.evaluate((element) => element.error?.message ?? null);
    check(error === null, `the video plays without an error: ${error}`);
    await screenshot('default-video');
  },
  { allowedOrigins: [proxyOrigin] },
);
