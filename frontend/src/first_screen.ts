// The first screen as the app renders it before any read has answered: written into index.html
// at build time, so the window paints it before the bundle has run, and hydrated by main.ts.
import { render } from 'svelte/server';
import App from './App.svelte';

export function firstScreenHtml(): string {
  return render(App).body;
}
