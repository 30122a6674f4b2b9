// The deep-link landing page: its parameter table and its three states, on a fake clock.
import assert from 'node:assert/strict';
import { new_context, ORIGIN, watch_page } from './harness.mjs';
import { assert_clean } from './steps.mjs';

const DEFAULT_TARGET = 'quenvar://open';
const DEFAULT_DOWNLOAD = '/downloads/quenvar.exe';

// Each row: the query string, then what the page must show, link to and wait.
const PARAMETERS = [
  { name: 'no parameters', query: '', target: DEFAULT_TARGET, download: DEFAULT_DOWNLOAD, wait: 1600 },
  { name: 'empty delay', query: 'delay=', target: DEFAULT_TARGET, download: DEFAULT_DOWNLOAD, wait: 1600 },
  { name: 'delay 0 waits the minimum', query: 'delay=0', target: DEFAULT_TARGET, download: DEFAULT_DOWNLOAD, wait: 800 },
  { name: 'delay 300 waits the minimum', query: 'delay=300', target: DEFAULT_TARGET, download: DEFAULT_DOWNLOAD, wait: 800 },
  { name: 'negative delay waits the minimum', query: 'delay=-5', target: DEFAULT_TARGET, download: DEFAULT_DOWNLOAD, wait: 800 },
  { name: 'delay 5000', query: 'delay=5000', target: DEFAULT_TARGET, download: DEFAULT_DOWNLOAD, wait: 5000 },
  // Read literally, a delay that is no number would show the fallback at once.
  { name: 'delay that is no number', query: 'delay=soon', target: DEFAULT_TARGET, download: DEFAULT_DOWNLOAD, wait: 1600 },
  { name: 'install target', query: 'target=quenvar%3A%2F%2Finstall%3FmodpackId%3Dexample', target: 'quenvar://install?modpackId=example', download: DEFAULT_DOWNLOAD, wait: 1600 },
  { name: 'scheme in capitals', query: 'target=QUENVAR%3A%2F%2Fopen', target: 'QUENVAR://open', download: DEFAULT_DOWNLOAD, wait: 1600 },
  { name: 'foreign scheme target', query: 'target=http%3A%2F%2Fexample.invalid%2F', target: DEFAULT_TARGET, download: DEFAULT_DOWNLOAD, wait: 1600 },
  { name: 'markup in the target is text', query: 'target=quenvar%3A%3Cb%3Ebold%3C%2Fb%3E', target: 'quenvar:<b>bold</b>', download: DEFAULT_DOWNLOAD, wait: 1600 },
  { name: 'https download', query: 'download=https%3A%2F%2Fdl.example.invalid%2Fq.exe', target: DEFAULT_TARGET, download: 'https://dl.example.invalid/q.exe', wait: 1600 },
  { name: 'same-site download path', query: 'download=%2Ffiles%2Fq.exe', target: DEFAULT_TARGET, download: '/files/q.exe', wait: 1600 },
  { name: 'ftp download', query: 'download=ftp%3A%2F%2Fdl.example.invalid%2Fq.exe', target: DEFAULT_TARGET, download: DEFAULT_DOWNLOAD, wait: 1600 },
  { name: 'protocol-relative download', query: 'download=%2F%2Fdl.example.invalid%2Fq.exe', target: DEFAULT_TARGET, download: DEFAULT_DOWNLOAD, wait: 1600 },
  { name: 'backslash download leaves the site', query: 'download=%2F%5Cdl.example.invalid', target: DEFAULT_TARGET, download: DEFAULT_DOWNLOAD, wait: 1600 },
  { name: 'script download', query: 'download=javascript%3Aalert(1)', target: DEFAULT_TARGET, download: DEFAULT_DOWNLOAD, wait: 1600 },
  { name: 'relative download', query: 'download=q.exe', target: DEFAULT_TARGET, download: DEFAULT_DOWNLOAD, wait: 1600 },
];

// A page for the landing page on a fake clock; links the page activates are recorded, not followed.
async function landing_page(browser, on_cleanup) {
  const { context, refused } = await new_context(browser);
  on_cleanup(() => context.close());
  const { page, problems } = await watch_page(context, refused);
  // Time stands still unless a case moves it. The clock runs with real time until it is paused,
  // so it is paused far ahead: however long the set-up takes, the pause never lies in its past.
  await page.clock.install();
  await page.clock.pauseAt(Date.UTC(2100, 0, 1));
  await page.addInitScript(() => {
    window.__opened = [];
    document.addEventListener('click', (e) => {
      const a = e.target instanceof Element && e.target.closest('a');
      if (a && /^quenvar:/i.test(a.getAttribute('href') || '')) {
        window.__opened.push({ href: a.getAttribute('href'), rel: a.rel });
        e.preventDefault();
      }
    }, true);
  });
  const open = (query) => page.goto(`${ORIGIN}/deep-link.html${query ? `?${query}` : ''}`);
  return { page, problems, open };
}

async function open_landing(browser, on_cleanup, query) {
  const landing = await landing_page(browser, on_cleanup);
  await landing.open(query);
  return landing;
}

const fallback_shown = (page) => page.evaluate(() => document.body.classList.contains('show-fallback'));
const status_text = (page) => page.textContent('#statusText');

export const LANDING_CASES = [
  {
    name: 'landing page: parameter table',
    run: async (browser, on_cleanup) => {
      const { page, problems, open } = await landing_page(browser, on_cleanup);
      for (const row of PARAMETERS) {
        await open(row.query);
        assert.equal(await page.textContent('#targetLabel'), row.target, row.name);
        assert.equal(await page.$$eval('#targetLabel *', (els) => els.length), 0, row.name);
        assert.equal(await page.getAttribute('#downloadLink', 'href'), row.download, row.name);
        assert.deepEqual(await page.evaluate(() => window.__opened), [{ href: row.target, rel: 'noreferrer' }], row.name);
        await page.clock.runFor(row.wait - 1);
        assert.equal(await fallback_shown(page), false, `${row.name}: fallback shown too early`);
        await page.clock.runFor(1);
        assert.equal(await fallback_shown(page), true, `${row.name}: fallback not shown after the delay`);
        assert.equal(await status_text(page), '未检测到本地应用响应。', row.name);
      }
      await assert_clean(problems);
    },
  },
  {
    name: 'landing page: leaving the window before the delay keeps the fallback hidden',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await open_landing(browser, on_cleanup, '');
      await page.clock.runFor(500);
      await page.evaluate(() => window.dispatchEvent(new Event('blur')));
      assert.equal(await status_text(page), '浏览器已切换到本地应用。');
      await page.clock.runFor(5000);
      assert.equal(await fallback_shown(page), false);
      assert.equal(await status_text(page), '浏览器已切换到本地应用。');
      await assert_clean(problems);
    },
  },
  {
    name: 'landing page: retry hides the fallback and restarts the wait',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await open_landing(browser, on_cleanup, 'delay=1000');
      await page.clock.runFor(1000);
      assert.equal(await fallback_shown(page), true);
      await page.click('#retryButton');
      assert.equal(await fallback_shown(page), false);
      assert.equal(await status_text(page), '正在请求本地应用...');
      assert.equal((await page.evaluate(() => window.__opened)).length, 2);
      await page.clock.runFor(999);
      assert.equal(await fallback_shown(page), false);
      await page.clock.runFor(1);
      assert.equal(await fallback_shown(page), true);
      await assert_clean(problems);
    },
  },
  {
    name: 'landing page: leaving the window after the fallback keeps the fallback until retry',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await open_landing(browser, on_cleanup, '');
      await page.clock.runFor(1600);
      await page.evaluate(() => window.dispatchEvent(new Event('blur')));
      assert.equal(await status_text(page), '浏览器已切换到本地应用。');
      assert.equal(await fallback_shown(page), true);
      await assert_clean(problems);
    },
  },
];
