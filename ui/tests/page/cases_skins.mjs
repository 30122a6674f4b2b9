// The skins: variables per skin, the fallback for unknown names, and the lone-trail rules.
import assert from 'node:assert/strict';
import { base_config, scenario } from './fixtures.mjs';
import { assert_clean, go, start, stored_config } from './steps.mjs';

// Marked parts that keep their own corners under lone-trail.
const ROUNDED_EXCEPTIONS = ['panel-title', 'modal-title', 'crt-text', 'version-text', 'progress-bar', 'progress-bar-fill'];

const root_var = (page, name) => page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);

// Every marked element on the page that draws a rounded corner, with its marker.
const rounded_marked = (page) =>
  page.$$eval('[data-component]', (els, exceptions) =>
    els
      .filter((e) => !exceptions.includes(e.dataset.component))
      .map((e) => [e.dataset.component, getComputedStyle(e).borderTopLeftRadius])
      .filter(([, r]) => r !== '0px'), ROUNDED_EXCEPTIONS);

const SKIN_VARIABLES = [
  { name: 'no attribute', skin: null, accent: '#ffffaf', radius: '12px', body: 'rgb(9, 9, 11)' },
  { name: 'default', skin: 'default', accent: '#ffffaf', radius: '12px', body: 'rgb(9, 9, 11)' },
  { name: 'obsidian', skin: 'obsidian', accent: '#cba6f7', radius: '12px', body: 'rgb(17, 17, 27)' },
  { name: 'lone-trail', skin: 'lone-trail', accent: '#d4793a', radius: '0px', body: 'rgb(26, 26, 26)' },
  { name: 'a name no skin has', skin: 'no-such-skin', accent: '#ffffaf', radius: '12px', body: 'rgb(9, 9, 11)' },
];

export const SKIN_CASES = [
  {
    name: 'skins: variables of each skin, unknown names fall back to default',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario());
      for (const row of SKIN_VARIABLES) {
        await page.evaluate((s) => (s === null ? document.documentElement.removeAttribute('data-skin') : document.documentElement.setAttribute('data-skin', s)), row.skin);
        assert.equal(await root_var(page, '--skin-accent'), row.accent, row.name);
        assert.equal(await root_var(page, '--skin-radius'), row.radius, row.name);
        assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), row.body, row.name);
      }
      await assert_clean(problems);
    },
  },
  {
    name: 'skins: the configured skin applies at start, an unknown one draws as default',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ launcher: { skin: 'retro-wave' } }));
      assert.equal(await page.getAttribute('html', 'data-skin'), 'retro-wave');
      assert.equal(await root_var(page, '--skin-accent'), '#ffffaf');
      assert.notDeepEqual(await rounded_marked(page), []);
      await assert_clean(problems);
    },
  },
  {
    name: 'skins: lone-trail squares every marked part and defines its colours',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ launcher: { skin: 'lone-trail' } }));
      assert.equal(await page.getAttribute('html', 'data-skin'), 'lone-trail');
      assert.notEqual(await root_var(page, '--lone-black'), '');
      for (const screen of ['home', 'instances', 'market', 'accounts', 'announcements', 'settings']) {
        await go(page, screen);
        assert.deepEqual(await rounded_marked(page), [], `rounded parts on ${screen}`);
      }
      // A dialog too.
      await go(page, 'market');
      await page.click('[data-entry="pack-sky"]');
      await page.waitForSelector('[role="dialog"]');
      assert.deepEqual(await rounded_marked(page), [], 'rounded parts in a dialog');
      await assert_clean(problems);
    },
  },
  {
    name: 'skins: the same parts are rounded under default (the check above can fail)',
    run: async (browser, on_cleanup) => {
      const { page } = await start(browser, on_cleanup, scenario());
      const rounded = (await rounded_marked(page)).map(([m]) => m);
      for (const marker of ['panel-header', 'modpack-card', 'start-button']) assert.ok(rounded.includes(marker), marker);
    },
  },
  {
    name: 'skins: the lone-trail scan lines cover the window and let clicks through',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ launcher: { skin: 'lone-trail' } }));
      const overlay = await page.evaluate(() => {
        const s = getComputedStyle(document.body, '::after');
        return { position: s.position, z: s.zIndex, pointer: s.pointerEvents, image: s.backgroundImage !== 'none' };
      });
      assert.deepEqual(overlay, { position: 'fixed', z: '99999', pointer: 'none', image: true });
      // A real click at the button's centre reaches it through the overlay.
      const box = await page.locator('.sidebar [data-screen="accounts"]').boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await page.waitForSelector('main[data-screen="accounts"]');
      await assert_clean(problems);
    },
  },
  {
    name: 'skins: choosing a skin in the settings applies it at once and saves it',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ config: base_config() }));
      await go(page, 'settings');
      await page.selectOption('select[name="skin"]', 'lone-trail');
      assert.equal(await page.getAttribute('html', 'data-skin'), 'lone-trail');
      await page.waitForFunction(() => window.__mock.state.config.launcher.skin === 'lone-trail');
      assert.equal((await stored_config(page)).launcher.skin, 'lone-trail');
      await assert_clean(problems);
    },
  },
];
