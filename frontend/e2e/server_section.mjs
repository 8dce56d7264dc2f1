// Opens a section of the Server screen by its tab, once the screen shows its sections.
export async function openServerSection(page, label) {
  const tab = page.getByRole('tablist', { name: 'Server sections' }).getByRole('tab', { name: label, exact: true });
  await tab.click();
  await page.locator(`#${await tab.getAttribute('aria-controls')}`).waitFor();
}
