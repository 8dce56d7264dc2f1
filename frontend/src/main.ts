import { mount } from 'svelte';
import App from './App.svelte';
import Overview from './overview/Overview.svelte';
import { isOverviewPage } from './overview/overview_lines';
import './styles.css';

const target = document.getElementById('app');
if (target) mount(isOverviewPage(window.location.search) ? Overview : App, { target });
