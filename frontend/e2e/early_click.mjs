// Clicks in the built first screen's sidebar before the app's code has run: the app's chunk is
// held back until the clicks were made, so they land on buttons without handlers. The last one
// must still lead to its screen once the app has taken the page over. A launcher with one
// account (Alex), every service unreachable.
import { run } from './harness.mjs';

let releaseApp;
const clicksMade = new Promise((done) => (releaseApp = done));
let appChunkAsked = false;

// The chunk main.ts imports to start the app; everything else passes.
async function holdTheAppChunk(page) {
  await page.route(/\/assets\/page-[^/]*\.js(\?.*)?$/, async (route) => {
    appChunkAsked = true;
    await clicksMade;
    await route.continue();
  });
}

await run(
  async ({ page, check, screenshot }) => {
    const nav = (name) => page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name });
    await nav('Accounts').click();
    await nav('Skins').click();
    const before = await page.evaluate(() => ({
      skinsCurrent: document.getElementById('nav-skins')?.getAttribute('aria-current') ?? null,
      playShown: !!document.querySelector('#app .play'),
    }));
    check(before.playShown && before.skinsCurrent === null, 'the clicks were made before the app took the page over');
    releaseApp();

    // Skins is a screen of its own chunk: it shows once the app replayed the click and loaded it.
    await page.getByRole('heading', { name: 'Skins', exact: true }).waitFor();
    check(appChunkAsked, "the app's chunk was held back until the clicks were made");
    check((await nav('Skins').getAttribute('aria-current')) === 'page', 'the last early click chose the screen');
    check((await nav('Accounts').getAttribute('aria-current')) === null, 'an earlier click is not the one kept');
    await screenshot('early-click-skins');

    // From here on clicks are the app's own.
    await nav('Accounts').click();
    await page.getByRole('heading', { name: 'Accounts' }).waitFor();
  },
  { beforeLoad: holdTheAppChunk },
);
