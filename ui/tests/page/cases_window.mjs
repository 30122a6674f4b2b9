// The window as a new user meets it: its own controls and the keyboard while a dialog is open,
// notices that never sit on an action, a small window, and the home screen without instances.
import assert from 'node:assert/strict';
import { base_config, scenario } from './fixtures.mjs';
import { assert_clean, calls, expect_notice, go, start } from './steps.mjs';

const button = (page, scope, text) => page.locator(`${scope} button`, { hasText: text }).first();

// Whether a click at the middle of `selector` reaches that element (or something inside it).
async function reaches(page, selector) {
  return page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return hit !== null && el.contains(hit);
  });
}

// Whether `selector` shows in full, with nothing over it, where it is now: the middle of each edge
// of its box (just inside, clear of rounded corners) is a point of it, and it is not squeezed
// below the height of its contents.
async function in_full_view(page, selector) {
  return page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    const edges = [[x, r.top + 1], [x, r.bottom - 1], [r.left + 1, y], [r.right - 1, y]];
    const shown = edges.every(([x, y]) => {
      const hit = document.elementFromPoint(x, y);
      return hit !== null && el.contains(hit);
    });
    return shown && r.height >= el.scrollHeight;
  });
}

// Pairs of boxes of `a` and `b` that overlap, as text for the failure message.
async function overlaps(page, a, b) {
  return page.evaluate(([a, b]) => {
    const boxes = (s) => [...document.querySelectorAll(s)].map((e) => [e, e.getBoundingClientRect()]).filter(([, r]) => r.width > 0 && r.height > 0);
    const found = [];
    for (const [ea, ra] of boxes(a)) {
      for (const [eb, rb] of boxes(b)) {
        if (ra.left < rb.right && rb.left < ra.right && ra.top < rb.bottom && rb.top < ra.bottom) found.push(`${ea.textContent} / ${eb.textContent}`);
      }
    }
    return found;
  }, [a, b]);
}

const SIZES = [[1280, 707], [800, 500]];
const SKINS = ['default', 'obsidian', 'lone-trail'];

export const WINDOW_CASES = [
  {
    name: 'window: the title bar answers while a confirmation is open',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario());
      await go(page, 'accounts');
      await button(page, '[data-account="acc-2"]', '删除').click();
      await page.waitForSelector('[role="dialog"]');
      const labels = ['最小化', '最大化', '关闭'];
      for (const label of labels) assert.ok(await reaches(page, `.titlebar [aria-label="${label}"]`), `${label} is covered by the dialog`);
      for (const label of labels) await page.click(`.titlebar [aria-label="${label}"]`);
      await page.waitForFunction(() => window.__mock.calls().filter((c) => c.command.startsWith('plugin:window|')).length === 3);
      assert.equal(await page.locator('[role="dialog"]').count(), 1);
      await assert_clean(problems);
    },
  },
  {
    name: 'window: a confirmation takes the focus, Escape declines it and the focus comes back',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario());
      await go(page, 'accounts');
      await button(page, '[data-account="acc-2"]', '删除').focus();
      await page.keyboard.press('Enter');
      await page.waitForSelector('[role="dialog"]');
      assert.ok(await page.evaluate(() => document.querySelector('[role="dialog"]').contains(document.activeElement)), 'the focus stayed behind the dialog');
      // Tab stays among the dialog's own buttons.
      for (let i = 0; i < 4; i++) {
        await page.keyboard.press('Tab');
        assert.ok(await page.evaluate(() => document.querySelector('[role="dialog"]').contains(document.activeElement)), `Tab ${i + 1} left the dialog`);
      }
      await page.keyboard.press('Escape');
      await page.waitForSelector('[role="dialog"]', { state: 'detached' });
      assert.deepEqual(await calls(page, 'delete_account'), []);
      assert.equal(await page.evaluate(() => document.activeElement?.closest('[data-account]')?.dataset.account), 'acc-2');
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), '删除');
      await assert_clean(problems);
    },
  },
  {
    name: 'window: Enter in the offline name signs in',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ responses: { login_offline: { value: { success: true, message: '离线登录成功' } } } }));
      await go(page, 'accounts');
      await page.fill('input[name="offline-name"]', 'Alex');
      await page.press('input[name="offline-name"]', 'Enter');
      await page.waitForFunction(() => window.__mock.calls('login_offline').length === 1);
      assert.deepEqual((await calls(page, 'login_offline')).map((c) => c.args), [{ username: 'Alex' }]);
      await expect_notice(page, '离线登录成功');
      await assert_clean(problems);
    },
  },
  ...SIZES.map(([width, height]) => ({
    name: `window: at ${width} x ${height} a notice covers no action and a second save goes through`,
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario());
      await page.setViewportSize({ width, height });
      await go(page, 'settings');
      await page.fill('input[name="max_memory_mb"]', '6144');
      await page.click('.settings-save');
      await expect_notice(page, '设置已保存');
      assert.deepEqual(await overlaps(page, '.notice', 'main button, .titlebar button'), []);
      assert.ok(await reaches(page, '.settings-save'), 'the notice takes the click meant for the save button');
      await page.fill('input[name="max_memory_mb"]', '8192');
      await page.click('.settings-save');
      await page.waitForFunction(() => window.__mock.calls('save_config_command').length === 2);
      await page.waitForFunction(() => window.__mock.state.config.java.max_memory_mb === 8192);
      await assert_clean(problems);
    },
  })),
  ...SKINS.map((skin) => ({
    name: `window: at 800 x 500 the corner mark stays off the instance card (${skin})`,
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ launcher: { skin } }));
      await page.setViewportSize({ width: 800, height: 500 });
      await page.waitForSelector('.home-card .home-instance-name');
      assert.deepEqual(await overlaps(page, '.home-mark', '.home-card, .home-account, [data-component="start-button"]'), []);
      await assert_clean(problems);
    },
  })),
  ...SKINS.map((skin) => ({
    name: `window: at 800 x 500 the play button is in full view and takes a click without scrolling (${skin})`,
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ launcher: { skin } }));
      await page.setViewportSize({ width: 800, height: 500 });
      await page.waitForSelector('.home-card .home-instance-name');
      // The skin's display font changes the button's height once it has loaded.
      await page.evaluate(() => document.fonts.ready);
      const play = '[data-component="start-button"]';
      assert.ok(await in_full_view(page, play), 'the play button is cut off, covered or below the fold');
      // A click where the button stands, as a player would: no scrolling it into view first.
      const box = await page.locator(play).boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await page.waitForFunction(() => window.__mock.calls('launch_game').length === 1);
      assert.deepEqual((await calls(page, 'launch_game')).map((c) => c.args), [{ instanceId: 1 }]);
      assert.deepEqual(await page.evaluate(() => [window.scrollY, document.querySelector('.panel-body').scrollTop]), [0, 0]);
      await assert_clean(problems);
    },
  })),
  {
    name: 'window: with no instance the play button is disabled and says what to do',
    run: async (browser, on_cleanup) => {
      const config = { ...base_config(), instances: [], selected_instance_id: null };
      const { page, problems } = await start(browser, on_cleanup, scenario({ config }));
      await page.waitForSelector('.home-card .card-body');
      const play = page.locator('[data-component="start-button"]');
      assert.equal(await play.isDisabled(), true);
      const text = await play.textContent();
      assert.doesNotMatch(text, /READY|开始游戏/);
      assert.match(text, /整合包市场/);
      await play.click({ force: true });
      assert.deepEqual(await calls(page, 'launch_game'), []);
      await assert_clean(problems);
    },
  },
];
