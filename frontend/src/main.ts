import { mount } from 'svelte';
import App from './App.svelte';
import Overview from './overview/Overview.svelte';
import { isOverviewPage } from './overview/overview_lines';
import { hasBridge } from './bridge/client';
import { startStores } from './stores/startup';
import './styles.css';

// The overview window shows one server's lines; the main screens' reads are not its business.
const overview = isOverviewPage(window.location.search);
if (hasBridge() && !overview) void startStores();

const target = document.getElementById('app');
if (target) mount(overview ? Overview : App, { target });
