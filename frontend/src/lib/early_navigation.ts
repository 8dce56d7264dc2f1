// The built first screen is on show before the app's code has run, and its sidebar buttons have
// no handlers until the app takes them over. A player who clicks one at once must still reach
// the screen: the last such click is noted and made again once the app owns the buttons.

const navButton = 'nav button[id^="nav-"]';

export function holdEarlyNavigation(root: Document = document): () => void {
  let wanted: string | null = null;
  const note = (event: Event) => {
    const target = event.target instanceof Element ? event.target.closest(navButton) : null;
    if (target) wanted = target.id;
  };
  root.addEventListener('click', note, true);
  return () => {
    root.removeEventListener('click', note, true);
    if (wanted) root.getElementById(wanted)?.click();
  };
}
