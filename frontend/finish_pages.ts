// Finishes the built pages: index.html gets the first screen written in (see src/first_screen.ts),
// and overview.html, the server overview's page, is the same page with an empty target that
// main.ts fills with the overview instead. The dev server answers overview.html the same way.
import { readFile, writeFile } from 'node:fs/promises';
import { resolve } from 'node:path';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { createServer, type Plugin } from 'vite';

const emptyTarget = '<div id="app"></div>';

function overviewPage(index: string): string {
  return index.replace(emptyTarget, '<div id="app" data-page="overview"></div>');
}

async function renderFirstScreen(root: string, cacheDir: string): Promise<string> {
  const server = await createServer({
    configFile: false,
    root,
    cacheDir,
    logLevel: 'error',
    plugins: [svelte()],
    server: { middlewareMode: true, hmr: false, ws: false },
    appType: 'custom',
    optimizeDeps: { noDiscovery: true, include: [] },
  });
  try {
    const { firstScreenHtml } = (await server.ssrLoadModule('/src/first_screen.ts')) as { firstScreenHtml: () => string };
    return firstScreenHtml();
  } finally {
    await server.close();
  }
}

export function serveOverviewPage(): Plugin {
  return {
    name: 'ruvo-serve-overview-page',
    apply: 'serve',
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        if (request.url?.split('?')[0] !== '/overview.html') return next();
        readFile(resolve(server.config.root, 'index.html'), 'utf8')
          .then((index) => server.transformIndexHtml('/overview.html', overviewPage(index)))
          .then((page) => {
            response.setHeader('Content-Type', 'text/html');
            response.end(page);
          })
          .catch(next);
      });
    },
  };
}

export function finishPages(): Plugin {
  let outDir = '';
  let root = '';
  return {
    name: 'ruvo-finish-pages',
    apply: 'build',
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
      root = config.root;
    },
    async writeBundle() {
      const index = resolve(outDir, 'index.html');
      const page = await readFile(index, 'utf8');
      if (!page.includes(emptyTarget)) throw new Error(`index.html has no ${emptyTarget} to fill`);
      await writeFile(resolve(outDir, 'overview.html'), overviewPage(page));
      // Beside the output folder, so two build folders never share a cache.
      const screen = await renderFirstScreen(root, resolve(outDir, '..', 'prerender-cache'));
      await writeFile(index, page.replace(emptyTarget, `<div id="app">${screen}</div>`));
    },
  };
}
