// The page's Content-Security-Policy, as Chromium received it, against the scripts the browser
// actually ran: each built script it loaded must be listed by its SHA-256 in script-src, every
// listed hash must belong to a script of the built front end (in the order of their paths,
// compared without case), and the page may hold no inline script.
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';

const hashSource = /^'sha256-[A-Za-z0-9+/]{43}='$/;
// The shell's own bridge: served beside the page, allowed by 'self', not part of the build.
const shellScripts = ['/__ruvo/bridge.js'];

export function sha256Source(bytes) {
  return `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;
}

// Starts recording the page's documents and scripts; call before the first navigation.
export function recordPolicyInputs(page) {
  const loaded = { documents: [], scripts: [] };
  page.on('response', (response) => {
    const type = response.request().resourceType();
    if (type === 'document') {
      loaded.documents.push({ url: response.url(), status: response.status(), headers: response.allHeaders() });
    } else if (type === 'script') {
      // The body must be asked for while the page lives.
      loaded.scripts.push({ url: response.url(), body: response.body().catch((error) => error) });
    }
  });
  return loaded;
}

// Directive name to its sources; a name given twice or an empty directive is an error.
export function parsePolicy(text) {
  const directives = new Map();
  for (const part of text.split(';')) {
    const [name, ...sources] = part.trim().split(/\s+/).filter(Boolean);
    if (!name) throw new Error(`the policy has an empty directive: ${text}`);
    if (directives.has(name)) throw new Error(`the policy names ${name} twice`);
    directives.set(name, sources);
  }
  return directives;
}

// The built scripts' hash sources, ordered by their paths compared without case.
export function builtScriptHashes(dist) {
  const scripts = [];
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.name.endsWith('.js')) scripts.push({ key: '/' + relative(dist, path).split(sep).join('/'), path });
    }
  };
  walk(dist);
  scripts.sort((a, b) => {
    const left = a.key.toLowerCase();
    const right = b.key.toLowerCase();
    if (left !== right) return left < right ? -1 : 1;
    return a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
  });
  return scripts.map((script) => ({ key: script.key, hash: sha256Source(readFileSync(script.path)) }));
}

export async function checkScriptPolicy({ page, loaded, origin, dist, check }) {
  const pages = loaded.documents.filter((document) => document.status === 200);
  check(pages.length > 0, 'the page was loaded');
  let listed = null;
  for (const document of pages) {
    const headers = await document.headers;
    const header = headers['content-security-policy'];
    check(typeof header === 'string' && header !== '', `${document.url} came with a Content-Security-Policy`);
    const scriptSrc = parsePolicy(header).get('script-src');
    check(scriptSrc !== undefined, 'the policy has script-src');
    check(scriptSrc.filter((source) => source === "'self'").length === 1, `script-src holds 'self' once: ${scriptSrc.join(' ')}`);
    const others = scriptSrc.filter((source) => source !== "'self'");
    const strays = others.filter((source) => !hashSource.test(source));
    check(strays.length === 0, `script-src holds only 'self' and hashes, not ${strays.join(' ')}`);
    if (listed) check(others.join(' ') === listed.join(' '), 'every load of the page lists the same hashes');
    listed = others;
  }

  let fromBuild = 0;
  for (const script of loaded.scripts) {
    const url = new URL(script.url);
    check(url.origin === origin, `script ${script.url} comes from the page's origin`);
    if (shellScripts.includes(url.pathname)) continue;
    check(url.pathname.startsWith('/assets/'), `script ${url.pathname} is one of the built assets`);
    const body = await script.body;
    check(!(body instanceof Error), `the body of ${url.pathname} could be read: ${body}`);
    check(listed.includes(sha256Source(body)), `script-src lists the hash of ${url.pathname}, the script Chromium ran`);
    fromBuild++;
  }
  check(fromBuild > 0, 'the page ran at least one built script');

  if (dist) {
    const built = builtScriptHashes(dist);
    check(built.length === listed.length, `the policy lists ${listed.length} hashes for ${built.length} built scripts`);
    built.forEach(({ key, hash }, index) => check(listed[index] === hash, `hash ${index + 1} of the policy is that of ${key}`));
  }

  const inline = await page.evaluate(() => document.querySelectorAll('script:not([src])').length);
  check(inline === 0, `the page holds ${inline} inline scripts`);
}
