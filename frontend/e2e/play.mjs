// The Play screen as a player meets it, one step a run (RUVO_E2E_PLAY):
//   offline  every service unreachable, one account, no version played yet: the version list's
//            failure in words, a retry, typed versions checked, loader checks that could not be
//            made, the loader choice across screens, the last played version after a reload,
//            and, once the account is removed, "Sign in to play" leading to the sign-in
//   online   the catalogue served, a Fabric modpack chosen (RUVO_E2E_PACK names it): typed
//            versions checked against the list, and Play launching with the modpack's loader
import { run, visibleRawShapes } from './harness.mjs';

const step = process.env.RUVO_E2E_PLAY ?? 'offline';
const listFailure = 'The version catalogue could not be reached. Check the connection, or type a version.';

// Notes whether the loading line and the old failure were ever on the page together.
function watchLoadingBesideFailure() {
  const seen = { together: false, loading: false };
  globalThis.__pickerSeen = seen;
  const look = () => {
    const text = document.querySelector('section.picker')?.textContent ?? '';
    const loading = text.includes('Loading the version list');
    seen.loading ||= loading;
    seen.together ||= loading && /could not be (loaded|reached)/.test(text);
  };
  new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
}

await run(async ({ page, screenshot, check }) => {
  const nav = (name) => page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name });
  const picker = page.locator('section.picker');
  const launchPanel = page.getByRole('region', { name: 'Launch', exact: true });
  const typed = page.getByLabel('Or enter a version');
  const chip = (name) => page.getByRole('radiogroup', { name: 'Mod loader' }).getByText(name, { exact: true });
  const chosenOption = page.locator('[role="option"][aria-selected="true"]');
  const useTyped = async (text) => {
    await typed.fill(text);
    await picker.getByRole('button', { name: 'Use', exact: true }).click();
  };
  const noRawText = async (where) => {
    const found = await visibleRawShapes(page);
    check(found.length === 0, `${where}: raw error text is shown: ${found.join(' | ')}`);
  };

  await page.getByRole('heading', { name: 'Version' }).waitFor();
  await page.getByText('Tester', { exact: true }).first().waitFor();

  if (step === 'offline') {
    await picker.getByText(listFailure).waitFor();
    await noRawText('the version list failed');
    const choose = launchPanel.getByRole('button', { name: 'Choose a version' });
    check(await choose.isDisabled(), 'without a version the button cannot start');
    check(((await choose.getAttribute('title')) ?? '') !== '', 'the disabled button says why');
    await screenshot('play-offline');

    const details = picker.locator('details').first();
    await details.locator('summary').click();
    const raw = await details.locator('pre').innerText();
    check(/127\.0\.0\.1|connect/i.test(raw), `the raw failure is under Details: ${raw}`);

    await page.evaluate(watchLoadingBesideFailure);
    await picker.getByRole('button', { name: 'Try again' }).click();
    await picker.getByText(listFailure).waitFor();
    const seen = await page.evaluate(() => globalThis.__pickerSeen);
    check(!seen.together, 'the loading line never stood beside the old failure');

    for (const bad of ['banana', '<script>']) {
      await useTyped(bad);
      await picker.getByRole('alert').getByText('That is not a version name.', { exact: false }).waitFor();
      check((await chosenOption.count()) === 0, `${bad} was not taken`);
    }
    await screenshot('play-typed-refused');
    await typed.fill('1.20');
    check((await picker.getByText('That is not a version name.', { exact: false }).count()) === 0, 'typing clears the old error');
    await useTyped('1.20.1');
    await chosenOption.filter({ hasText: '1.20.1' }).waitFor();
    check(await launchPanel.getByRole('button', { name: 'Play', exact: true }).isEnabled(), 'a typed version can be played');

    for (const loader of ['Fabric', 'Forge', 'NeoForge']) {
      await chip(loader).click();
      await picker.getByText(`Whether ${loader} is available for 1.20.1 could not be checked.`).waitFor();
      check((await page.getByText(/is not available for/).count()) === 0, `${loader} is not said to be unavailable`);
    }
    await noRawText('the loader checks failed');
    await screenshot('play-loader-unchecked');

    // Forge with no Forge modpack active: refused with its reason, not started as plain.
    await chip('Forge').click();
    const play = launchPanel.getByRole('button', { name: 'Play', exact: true });
    await launchPanel.getByText(/Choose a Forge modpack in Mods\./).waitFor();
    check(await play.isDisabled(), 'Forge without its modpack cannot start');
    await nav('Settings').click();
    await page.getByRole('heading', { name: 'Settings' }).waitFor();
    await nav('Play').click();
    await page.getByRole('heading', { name: 'Version' }).waitFor();
    check(await page.getByRole('radio', { name: 'Forge', exact: true }).isChecked(), 'the loader choice lasts across screens');
    check((await launchPanel.getByTestId('launch-loader').innerText()).trim() === 'Forge', 'the card says Forge');

    await page.reload();
    await chosenOption.filter({ hasText: 'Last played' }).filter({ hasText: '1.20.1' }).waitFor();
    await screenshot('play-last-played');

    await nav('Accounts').click();
    await page.getByRole('button', { name: 'Remove Tester' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Remove' }).click();
    await page.getByText('No account yet. Add one to play.').waitFor();
    await nav('Play').click();
    const signIn = launchPanel.getByRole('button', { name: 'Sign in to play' });
    await signIn.waitFor();
    await screenshot('play-signed-out');
    await signIn.click();
    await page.getByRole('heading', { name: 'Accounts' }).waitFor();
  } else if (step === 'online') {
    const pack = process.env.RUVO_E2E_PACK ?? '';
    check(pack !== '', 'RUVO_E2E_PACK names the chosen modpack');
    await page.getByRole('option', { name: /1\.19\.4/ }).waitFor();
    check((await picker.getByText(listFailure).count()) === 0, 'the list loaded without a failure');
    await useTyped('1.99.9');
    await picker.getByRole('alert').getByText('1.99.9 is not in the version list.').waitFor();
    await useTyped('1.19.4');
    await chosenOption.filter({ hasText: '1.19.4' }).waitFor();

    const card = launchPanel.getByTestId('launch-loader');
    await card.getByText(`${pack} · Fabric`).waitFor();
    check(await page.getByRole('radio', { name: 'Fabric', exact: true }).isChecked(), 'the chosen modpack sets the loader');
    await screenshot('play-modpack');
    await nav('Settings').click();
    await nav('Play').click();
    await card.getByText(`${pack} · Fabric`).waitFor();

    await launchPanel.getByRole('button', { name: 'Play', exact: true }).click();
    await page.getByRole('region', { name: 'Launch log', exact: true }).getByText('Mod loader: Fabric').waitFor({ timeout: 60_000 });
    await screenshot('play-modpack-launch');
  } else {
    check(false, `unknown step ${step}`);
  }
});
