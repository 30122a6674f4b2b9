// Runs the built page in Debian's Chromium under the launcher's production page policy, with the
// mock bridge in place of the shell. Every request goes to a route: the page's own files are
// answered from dist/, anything else is refused and recorded, so nothing leaves the machine.
import { createHash, randomBytes } from 'node:crypto';
import { readFileSync, existsSync } from 'node:fs';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { install_mock_bridge } from './mock_bridge.js';

const here = dirname(fileURLToPath(import.meta.url));
export const DIST = resolve(process.env.QUENVAR_UI_DIST || join(here, '../../dist'));
export const ORIGIN = 'http://quenvar.invalid';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.svg': 'image/svg+xml', '.ttf': 'font/ttf' };

// The policy the shell sends with every page (before its script hashes and nonces).
const POLICY = [
  ['default-src', ["'self'", 'customprotocol:', 'asset:']],
  ['connect-src', ['ipc:', 'http://ipc.localhost', 'https:', 'http://127.0.0.1:4000', 'http://localhost:4000']],
  ['font-src', ["'self'", 'https://fonts.gstatic.com', 'data:']],
  ['img-src', ["'self'", 'asset:', 'http://asset.localhost', 'blob:', 'data:', 'https:', 'http://127.0.0.1:4000', 'http://localhost:4000']],
  ['style-src', ["'unsafe-inline'", "'self'", 'https://fonts.googleapis.com']],
];

const hash = (text) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`;

function inline_scripts(html) {
  const out = [];
  for (const m of html.matchAll(/<script([^>]*)>([\s\S]*?)<\/script/gi)) if (!/src=/i.test(m[1])) out.push(m[2]);
  return out;
}

// The page with fresh nonces in place of the placeholders, and its policy, as the shell composes it.
function compose(html) {
  const policy = new Map(POLICY.map(([k, v]) => [k, [...v]]));
  const nonces = [];
  const page = html.replaceAll('__QUENVAR_STYLE_NONCE__', () => {
    const n = randomBytes(8).readBigUInt64BE().toString();
    nonces.push(n);
    return n;
  });
  const scripts = ["'self'", hash(readFileSync(join(DIST, 'assets/index.js'), 'utf8')), ...inline_scripts(html).map(hash)];
  policy.set('script-src', scripts);
  if (nonces.length) policy.get('style-src').push(...nonces.map((n) => `'nonce-${n}'`));
  return { page, csp: [...policy].map(([k, v]) => `${k} ${v.join(' ')}`).join('; ') };
}

// Debian's Chromium headless shell (`scripts/install-deps test` installs it): the same engine without
// the full browser's windows and services, at less than half the CPU per case. The full browser
// serves where only it is installed; QUENVAR_CHROMIUM picks another.
const BROWSERS = ['/usr/bin/chromium-headless-shell', '/usr/bin/chromium'];

export async function launch_browser() {
  if (!existsSync(join(DIST, 'index.html'))) throw new Error(`${DIST} has no built page: run npm run build`);
  return chromium.launch({
    executablePath: process.env.QUENVAR_CHROMIUM || BROWSERS.find((b) => existsSync(b)) || BROWSERS[1],
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
}

// A fresh context per case; `refused` lists every request that was not one of the page's files.
export async function new_context(browser) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 707 } });
  const refused = [];
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    if (url.pathname === '/favicon.ico') return route.abort(); // the browser's own guess, not the page's
    const file = join(DIST, decodeURIComponent(url.pathname));
    if (url.origin !== ORIGIN || !file.startsWith(DIST) || !existsSync(file) || url.pathname === '/') {
      refused.push(route.request().url());
      return route.abort();
    }
    const type = TYPES[extname(file)] || 'application/octet-stream';
    if (type !== 'text/html') return route.fulfill({ status: 200, contentType: type, body: readFileSync(file) });
    const { page, csp } = compose(readFileSync(file, 'utf8'));
    return route.fulfill({ status: 200, contentType: type, headers: { 'Content-Security-Policy': csp }, body: page });
  });
  return { context, refused };
}

// Problems every case checks at its end: policy violations, script errors, refused requests.
export async function watch_page(context, refused) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
  page.on('console', (m) => m.type() === 'error' && errors.push(`console: ${m.text()}`));
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  const problems = async () => {
    const violations = await page.evaluate(() => window.__violations).catch(() => []);
    return [...errors, ...violations.map((v) => `policy violation: ${v}`), ...refused.map((u) => `request refused: ${u}`)];
  };
  return { page, problems };
}

// Opens the application page with the mock bridge and waits for its first render.
export async function open_app(browser, scenario) {
  const { context, refused } = await new_context(browser);
  const { page, problems } = await watch_page(context, refused);
  await page.addInitScript(install_mock_bridge, scenario);
  if (scenario.skin_before_load) {
    await page.addInitScript((skin) => document.documentElement.setAttribute('data-skin', skin), scenario.skin_before_load);
  }
  await page.goto(`${ORIGIN}/index.html`);
  await page.waitForFunction(() => window.__mock.state.ready > 0);
  return { context, page, problems };
}
