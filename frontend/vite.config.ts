import { svelte } from '@sveltejs/vite-plugin-svelte';
import { defineConfig } from 'vitest/config';
import { finishPages, serveOverviewPage } from './finish_pages.ts';

// The launcher embeds whatever lands in the output folder; each build folder passes its own, so
// two build folders never share one.
const outDir = process.env.RUVO_FRONTEND_OUT ?? 'dist';

export default defineConfig({
  plugins: [svelte(), finishPages(), serveOverviewPage()],
  base: '/',
  build: {
    outDir,
    emptyOutDir: true,
    assetsDir: 'assets',
    target: 'es2022',
    // Every asset is a file of its own: the policy allows no inline script or data: script.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    // One stylesheet, linked from index.html: the first screen is painted before any script runs,
    // so its components' styles cannot wait for the chunk that holds their code.
    cssCodeSplit: false,
    // Rendering the first screen at the end of the build is slow by design; no timing report for it.
    rolldownOptions: { checks: { bundlerTimings: false } },
    reportCompressedSize: false,
  },
  test: {
    include: ['tests/**/*.test.ts'],
    environment: 'node',
    // A busy machine runs the suite beside everything else; only a fault should reach this.
    testTimeout: 60_000,
  },
});
