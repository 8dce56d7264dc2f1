// The Mods screen against a launcher in an empty test home: create a modpack and make it active,
// drop a jar on the window and see it listed, then install a file from the content CDN (a
// loopback fake that holds the download until this scenario saw its progress).
//   RUVO_E2E_JAR      a small jar made with zip; its fabric.mod.json names it "Tiny Mod"
//   RUVO_E2E_CDN_URL  the file's address on the CDN fake, RUVO_E2E_CDN_SHA1 its SHA-1
//   RUVO_E2E_RELEASE  an address on the fake that lets the held download go on
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { run } from './harness.mjs';

const jar = process.env.RUVO_E2E_JAR;
const cdnUrl = process.env.RUVO_E2E_CDN_URL;
const release = process.env.RUVO_E2E_RELEASE;

await run(async ({ page, screenshot, check }) => {
  check(jar && cdnUrl && release, 'the scenario needs RUVO_E2E_JAR, RUVO_E2E_CDN_URL and RUVO_E2E_RELEASE');
  const nav = (name) => page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name });

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await nav('Mods').click();
  await page.getByRole('heading', { name: 'Mods', exact: true }).waitFor();

  // Two modpacks; the second is made active by the player.
  for (const name of ['Survival', 'Tech']) {
    await page.getByLabel('New modpack').fill(name);
    await page.getByRole('button', { name: 'Create' }).click();
    await page.getByRole('button', { name: `Delete ${name}` }).waitFor();
  }
  await page.getByRole('button', { name: 'Use Tech' }).click();
  await page.getByRole('heading', { name: 'Tech', exact: true }).waitFor();
  check((await page.getByRole('button', { name: 'Use Tech' }).count()) === 0, 'Tech is the active modpack');

  // A jar dropped on the window: the page gets a real File with the jar's bytes.
  const bytes = [...readFileSync(jar)];
  const transfer = await page.evaluateHandle(
    ({ bytes, name }) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], name, { type: 'application/java-archive' }));
      return data;
    },
    { bytes, name: basename(jar) },
  );
  await page.dispatchEvent('main', 'dragover', { dataTransfer: transfer });
  await page.dispatchEvent('main', 'drop', { dataTransfer: transfer });
  const listed = page.getByRole('list', { name: 'Mods of the active modpack' });
  await listed.getByText('Tiny Mod').waitFor();
  check((await listed.getByText('Local').count()) === 1, 'the dropped jar is listed as a local mod');
  await page.locator('main').evaluate((main) => main.scrollTo(0, 0));
  await screenshot('mods-modpacks');

  // A file from the CDN: its progress shows while the fake holds the download.
  await page.getByLabel('Minecraft version').fill('1.20.1');
  await page.getByLabel('File name').fill('cdn-mod.jar');
  await page.getByLabel('File address').fill(cdnUrl);
  await page.getByLabel('SHA-1').fill(process.env.RUVO_E2E_CDN_SHA1 ?? '');
  await page.getByRole('button', { name: 'Add file' }).click();
  await page.getByRole('list', { name: 'Files to install' }).getByText('cdn-mod.jar').waitFor();
  await page.getByRole('button', { name: 'Install mod files' }).click();
  await page.getByRole('status').getByText('Downloading cdn-mod.jar').waitFor();
  check((await page.getByRole('progressbar', { name: 'Mod files' }).getAttribute('aria-valuenow')) === '0', 'the first file starts at 0 %');
  await screenshot('mods-installing');
  const released = await fetch(release);
  check(released.ok, `the CDN fake let the download go: ${released.status}`);

  await page.getByRole('status').getByText('Done').waitFor();
  await page.getByLabel('Install log').getByText('[OK] cdn-mod.jar').waitFor();
  await page.getByText('1 installed, 0 already there').waitFor();
  check((await page.getByRole('progressbar', { name: 'Mod files' }).getAttribute('aria-valuenow')) === '100', 'the bar is full');

  // What is in place now checks out.
  await page.getByRole('button', { name: 'Verify' }).click();
  await page.getByText('Every file is in place.').waitFor();

  // A modpack link: the command answers or says it is not there yet; either shows without an error.
  await page.getByLabel('Modpack address').fill('https://127.0.0.1:9/pack.mrpack');
  await page.getByRole('button', { name: 'Inspect' }).click();
  const linkPanel = page.locator('section[aria-labelledby="link-title"]');
  await linkPanel.locator('p').first().waitFor();
  const answer = await linkPanel.locator('p').first().textContent();
  check(/not available|\S/.test(answer ?? ''), 'the link panel answers');
  await screenshot('mods');
});
