import { mount } from 'svelte';
import App from './App.svelte';
import { hasBridge } from './bridge/client';
import { startStores } from './stores/startup';
import './styles.css';

if (hasBridge()) void startStores();

const target = document.getElementById('app');
if (target) mount(App, { target });
