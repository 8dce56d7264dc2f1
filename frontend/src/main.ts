import { hydrate, mount } from 'svelte';
import App from './App.svelte';
import Overview from './overview/Overview.svelte';
import { hasBridge } from './bridge/client';
import { afterFirstPaint } from './lib/first_paint';
import { startStores } from './stores/startup';
import './styles.css';

const target = document.getElementById('app');
// The server overview (overview.html, made from index.html at build time) shows one server's
// lines; the main screens' reads are not its business.
const overview = target?.dataset.page === 'overview';
if (hasBridge() && !overview) void startStores();

// The built index.html holds the first screen already painted (src/first_screen.ts): the app
// takes it over, once it is on screen, instead of building it again.
if (target && overview) mount(Overview, { target });
else if (target?.firstChild) afterFirstPaint(() => hydrate(App, { target }));
else if (target) mount(App, { target });
