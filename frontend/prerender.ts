// Writes the first screen into the built index.html (see src/first_screen.ts).
import { readFile, writeFile } from 'node:fs/promises';
import { resolve } from 'node:path';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { createServer, type Plugin } from 'vite';

const emptyTarget = '<div id="app"></div>';

export function prerenderFirstScreen(): Plugin {
  let outDir = '';
  let root = '';
  return {
    name: 'ruvo-prerender-first-screen',
    apply: 'build',
    configResolved(config) {
      outDir = config.build.outDir;
      root = config.root;
    },
    async writeBundle() {
      const server = await createServer({
        configFile: false,
        root,
        // Beside the output folder, so two build folders never share a cache.
        cacheDir: resolve(root, outDir, '..', 'prerender-cache'),
        logLevel: 'error',
        plugins: [svelte()],
        server: { middlewareMode: true, hmr: false, ws: false },
        appType: 'custom',
        optimizeDeps: { noDiscovery: true, include: [] },
      });
      try {
        const { firstScreenHtml } = (await server.ssrLoadModule('/src/first_screen.ts')) as { firstScreenHtml: () => string };
        const file = resolve(root, outDir, 'index.html');
        const page = await readFile(file, 'utf8');
        if (!page.includes(emptyTarget)) throw new Error(`index.html has no ${emptyTarget} to fill`);
        await writeFile(file, page.replace(emptyTarget, `<div id="app">${firstScreenHtml()}</div>`));
      } finally {
        await server.close();
      }
    },
  };
}
