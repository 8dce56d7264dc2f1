// The page's code, started by main.ts once the first screen has painted.
import { hydrate, mount } from 'svelte';
import App from './App.svelte';
import Overview from './overview/Overview.svelte';
import { hasBridge } from './bridge/client';
import { startStores } from './stores/startup';

export function start(): void {
  const target = document.getElementById('app');
  // The server overview (overview.html, made from index.html at build time) shows one server's
  // lines; the main screens' reads are not its business.
  const overview = target?.dataset.page === 'overview';
  if (hasBridge() && !overview) void startStores();
  // The app takes over the first screen that index.html already holds instead of building it again.
  if (target && overview) mount(Overview, { target });
  else if (target?.firstChild) hydrate(App, { target });
  else if (target) mount(App, { target });
}
