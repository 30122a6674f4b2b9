// The window as a new user meets it: its own controls and the keyboard while a dialog is open,
// notices that never sit on an action, a small window, and the home screen without instances.
import assert from 'node:assert/strict';
import { base_config, scenario } from './fixtures.mjs';
import { assert_clean, calls, expect_notice, go, settle, start } from './steps.mjs';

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

// Where the lines of `selector`'s text break: each break as the text around it ("before|after"),
// and those that split a name: not after a "/", nor between words (at a space or after a "-").
async function line_breaks(page, selector) {
  return page.$eval(selector, (el) => {
    const text = el.textContent;
    const tops = [];
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (let i = 0; i < node.data.length; i++) {
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const box = [...range.getClientRects()].find((r) => r.width > 0);
        tops.push(box ? Math.round(box.top) : null);
      }
    }
    const breaks = [];
    const inside_names = [];
    let last = -1; // the last character drawn
    for (let i = 0; i < text.length; i++) {
      if (tops[i] === null) continue;
      if (last >= 0 && tops[i] > tops[last]) {
        const at = `${text.slice(Math.max(0, i - 12), i)}|${text.slice(i, i + 12)}`;
        breaks.push(at);
        const between = text.slice(last, i + 1);
        if (!'/-'.includes(text[last]) && !between.includes(' ')) inside_names.push(at);
      }
      last = i;
    }
    return { breaks, inside_names };
  });
}

// Long paths where the page shows paths: each must wrap at 800 x 500, and only between names.
const LONG_FOLDER = '/home/player-with-a-long-account-name/.local/share/quenvar/.modpacks/community-skyblock-collection/skyblock-extended-edition-2024/saves';
const LONG_JAVA = '/home/player-with-a-long-account-name/.local/share/quenvar/runtimes/temurin-17.0.9-linux-x64-jre-hotspot/jdk-17.0.9+9-jre/bin/java';
const LONG_ZIP = '/home/player-with-a-long-account-name/Downloads/modpacks-from-friends/community-skyblock-collection-extended-edition-2024.zip';
const PATH_PLACES = [
  { name: 'the instance folder', selector: '.detail-path', text: LONG_FOLDER,
    open: async (page) => { await go(page, 'instances'); await page.click('[data-instance="1"]'); } },
  { name: 'a Java runtime in the settings', selector: 'main .rows .mono', text: LONG_JAVA,
    open: async (page) => go(page, 'settings') },
  { name: 'the ZIP import dialog', selector: '[role="dialog"] .mono', text: LONG_ZIP,
    open: async (page) => { await go(page, 'market'); await button(page, 'main', '导入 ZIP').click(); } },
];

const SIZES = [[1280, 707], [800, 500]];
const SKINS = ['default', 'obsidian', 'lone-trail'];
const SCREENS = ['home', 'instances', 'market', 'accounts', 'announcements', 'settings'];
const INSTALLS = ['download_url', 'import_zip', 'download_modpack', 'download_launcher_update', 'launch_game', 'cancel_launch_command'];

const install_calls = async (page) => (await calls(page)).filter((c) => INSTALLS.includes(c.command)).map((c) => c.command);

async function open_link_dialog(page) {
  await go(page, 'market');
  await button(page, 'main', '从链接安装').click();
  await page.waitForSelector('[role="dialog"]');
}

// Each row opens a dialog that runs no work (any work it ran has ended); Escape closes it and
// starts nothing. `before` lists the calls the opening itself made.
// `by_click` is the click on the market screen that draws the dialog.
const ESCAPES = [
  { name: 'link install', open: open_link_dialog, by_click: (page) => button(page, 'main', '从链接安装').click() },
  { name: 'ZIP import', options: { responses: { choose_zip_file: { value: '/home/me/下载/包.zip' } } },
    open: async (page) => { await go(page, 'market'); await button(page, 'main', '导入 ZIP').click(); },
    by_click: (page) => button(page, 'main', '导入 ZIP').click() },
  { name: 'catalogue install', open: async (page) => { await go(page, 'market'); await page.click('[data-entry="pack-sky"]'); },
    by_click: (page) => page.click('[data-entry="pack-sky"]') },
  { name: 'failed launch', options: { responses: { launch_game: { error: '实例不存在' } } }, before: ['launch_game'],
    open: async (page) => { await page.click('[data-component="start-button"]'); await page.waitForSelector('.launch-error'); } },
  { name: 'launcher update', options: { launcher: { auto_check_update: true }, responses: { check_launcher_update: { value: {
      current_version: '0.0.8', latest_version: '0.1.0', has_update: true, download_url: 'https://dl.quenvar.invalid/q', changelog: '新功能', sha256: null, file_size: null, date: null } } } },
    open: async () => {} },
  { name: 'start-up announcements', options: { launcher: { show_announcements_on_startup: true } }, open: async () => {} },
];

// Arms the page to press Escape in the very task that draws the next dialog, before the browser
// can paint, and to note whether the focus was inside it by then: a dialog whose keys and focus
// came a frame later let a key pressed at once go to the page behind it.
async function escape_when_drawn(page) {
  await page.evaluate(() => {
    window.__drawn = null;
    const seen = new MutationObserver(() => {
      const dialog = document.querySelector('[role="dialog"]');
      if (!dialog || window.__drawn) return;
      seen.disconnect();
      window.__drawn = { focused: dialog.contains(document.activeElement) };
      (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    });
    seen.observe(document.body, { childList: true, subtree: true });
  });
}

const DONE = { value: { success: true, instance_name: 'x', version: 'manual', game_version: null, install_path: '/x', source_url: '', extracted_files: 3 } };
const installs_done = (responses = {}) => ({ responses: { download_url: DONE, import_zip: DONE, download_modpack: DONE, ...responses } });

// Each row fills a form dialog and presses Enter in its name field; the dialog's own command runs
// with what was filled.
const SUBMITS = [
  { name: 'link install', command: 'download_url', options: installs_done(),
    open: async (page) => {
      await open_link_dialog(page);
      const inputs = page.locator('[role="dialog"] input[type="text"]');
      await inputs.nth(0).fill('https://cdn.quenvar.invalid/pack.zip');
      await inputs.nth(1).fill('Tiny');
      await inputs.nth(1).press('Enter');
    },
    args: { url: 'https://cdn.quenvar.invalid/pack.zip', instanceName: 'Tiny' } },
  { name: 'ZIP import', command: 'import_zip', options: installs_done({ choose_zip_file: { value: '/home/me/下载/包.zip' } }),
    open: async (page) => {
      await go(page, 'market');
      await button(page, 'main', '导入 ZIP').click();
      const name = page.locator('[role="dialog"] input[type="text"]').first();
      await name.fill('我的包');
      await name.press('Enter');
    },
    args: { zipPath: '/home/me/下载/包.zip', instanceName: '我的包', modpackId: 'manual', modpackName: null, updateExisting: false, updateStrategy: null } },
  { name: 'catalogue install', command: 'download_modpack', options: installs_done(),
    open: async (page) => {
      await go(page, 'market');
      await page.click('[data-entry="pack-tech"]');
      await page.fill('input[name="instance-name"]', '机器');
      await page.press('input[name="instance-name"]', 'Enter');
    },
    args: { instanceName: '机器', modpackId: 'pack-tech', versionId: 't1' } },
];

// Notices raised one after the other at 800 x 500: the long text the file chooser fails with (a
// notice taller than the room the sidebar's foot has there) and a one-line one.
const LONG_NOTICE = '打开文件选择窗口失败: 没有可用的文件选择服务（org.freedesktop.portal.FileChooser 未响应），请检查桌面环境的门户设置后重试';
const SHORT_NOTICE = '用户名不能为空';
const raise = {
  [LONG_NOTICE]: async (page) => { await go(page, 'market'); await button(page, 'main', '导入 ZIP').click(); },
  [SHORT_NOTICE]: async (page) => { await go(page, 'accounts'); await button(page, 'main', '离线登录').click(); },
};
// Each row: the notices in the order they come, and whether the newest one's whole text fits
// (a newest notice taller than the sidebar's foot shows its start and scrolls its text).
const NOTICE_ROWS = [
  { texts: [LONG_NOTICE, SHORT_NOTICE], text_fits: true },
  { texts: [LONG_NOTICE, LONG_NOTICE, SHORT_NOTICE], text_fits: true },
  { texts: [SHORT_NOTICE, SHORT_NOTICE, LONG_NOTICE], text_fits: false },
];

// Where the newest notice stands: inside the window, every edge of it a point of it (nothing over
// it, no scrolling box cutting it), not squeezed below its contents, and whether its text shows
// in full.
async function newest_notice_view(page) {
  return page.evaluate(() => {
    const notices = [...document.querySelectorAll('.notice')];
    const el = notices[notices.length - 1];
    const r = el.getBoundingClientRect();
    const inside = r.top >= 0 && r.left >= 0 && r.bottom <= window.innerHeight && r.right <= window.innerWidth;
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    const edges = [[x, r.top + 1], [x, r.bottom - 1], [r.left + 1, y], [r.right - 1, y]];
    const shown = edges.every(([x, y]) => {
      const hit = document.elementFromPoint(x, y);
      return hit !== null && el.contains(hit);
    });
    const close = el.querySelector('.notice-close').getBoundingClientRect();
    const hit = document.elementFromPoint(close.left + close.width / 2, close.top + close.height / 2);
    const text = el.querySelector('.notice-text');
    return {
      text: text.textContent,
      inside,
      shown,
      not_squeezed: r.height >= el.scrollHeight,
      close_reachable: hit !== null && el.querySelector('.notice-close').contains(hit),
      text_starts_in_view: text.scrollTop === 0,
      text_fits: text.clientHeight >= text.scrollHeight,
    };
  });
}

// Whether each element of `selector` holds its text on one line.
async function one_line_each(page, selector) {
  return page.$$eval(selector, (els) => els.map((el) => {
    const range = document.createRange();
    range.selectNodeContents(el);
    const tops = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
    return [el.textContent, tops.size];
  }));
}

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
  ...ESCAPES.map((row) => ({
    name: `window: Escape closes a dialog that runs no work: ${row.name}`,
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario(row.options));
      await row.open(page);
      await page.waitForSelector('[role="dialog"]');
      await page.keyboard.press('Escape');
      await page.waitForSelector('[role="dialog"]', { state: 'detached' });
      assert.deepEqual(await install_calls(page), row.before ?? []);
      await assert_clean(problems);
    },
  })),
  ...ESCAPES.filter((row) => row.by_click).map((row) => ({
    name: `window: a dialog answers a key pressed the moment it is drawn: ${row.name}`,
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario(row.options));
      await go(page, 'market');
      await escape_when_drawn(page);
      await row.by_click(page);
      await page.waitForFunction(() => window.__drawn !== null);
      await page.waitForSelector('[role="dialog"]', { state: 'detached' });
      assert.deepEqual(await page.evaluate(() => window.__drawn), { focused: true });
      assert.deepEqual(await install_calls(page), []);
      await assert_clean(problems);
    },
  })),
  {
    name: 'window: Escape leaves a link install alone while it runs, and closes it once it ended',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ hold: ['download_url'] }));
      await SUBMITS[0].open(page);
      await page.waitForFunction(() => window.__mock.calls('download_url').length === 1);
      await page.waitForSelector('[role="dialog"] .install-progress');
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('[role="dialog"]').count(), 1);
      await settle(page, 'download_url', { error: '下载失败' });
      await page.waitForSelector('[role="dialog"] .install-error');
      await page.keyboard.press('Escape');
      await page.waitForSelector('[role="dialog"]', { state: 'detached' });
      await assert_clean(problems);
    },
  },
  ...SUBMITS.map((row) => ({
    name: `window: Enter in a form dialog submits it: ${row.name}`,
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario(row.options));
      await row.open(page);
      await page.waitForFunction((c) => window.__mock.calls(c).length === 1, row.command);
      const [call] = await calls(page, row.command);
      assert.deepEqual(Object.fromEntries(Object.keys(row.args).map((k) => [k, call.args[k]])), row.args);
      await page.waitForSelector('[role="dialog"] .install-result');
      // A finished install is not submitted again.
      await page.press('[role="dialog"] input[type="text"]', 'Enter');
      await page.keyboard.press('Escape');
      await page.waitForSelector('[role="dialog"]', { state: 'detached' });
      assert.equal((await calls(page, row.command)).length, 1);
      await assert_clean(problems);
    },
  })),
  {
    name: 'window: Enter in an unfinished link form installs nothing until it is complete',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario(installs_done()));
      await open_link_dialog(page);
      const name = page.locator('[role="dialog"] input[type="text"]').nth(1);
      await name.fill('Tiny');
      await name.press('Enter');
      await page.locator('[role="dialog"] input[type="text"]').first().fill('https://cdn.quenvar.invalid/pack.zip');
      await name.press('Enter');
      await page.waitForSelector('[role="dialog"] .install-result');
      assert.deepEqual((await calls(page, 'download_url')).map((c) => c.args), [{ url: 'https://cdn.quenvar.invalid/pack.zip', instanceName: 'Tiny' }]);
      await assert_clean(problems);
    },
  },
  ...SKINS.flatMap((skin) => SIZES.map(([width, height]) => ({
    name: `window: at ${width} x ${height} every screen's title stays on one line (${skin})`,
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ launcher: { skin } }));
      await page.setViewportSize({ width, height });
      await page.evaluate(() => document.fonts.ready);
      for (const screen of SCREENS) {
        await go(page, screen);
        assert.deepEqual((await one_line_each(page, 'main .panel-title')).map(([, lines]) => lines), [1], `${screen}: ${JSON.stringify(await one_line_each(page, 'main .panel-title'))}`);
        assert.deepEqual(await overlaps(page, 'main .panel-title', 'main .panel-actions > *'), [], screen);
      }
      await assert_clean(problems);
    },
  }))),
  ...SIZES.map(([width, height]) => ({
    name: `window: at ${width} x ${height} error notices cover no sidebar entry and no open dialog`,
    run: async (browser, on_cleanup) => {
      const text = '打开文件选择窗口失败: 没有可用的文件选择服务（org.freedesktop.portal.FileChooser 未响应），请检查桌面环境的门户设置后重试';
      const { page, problems } = await start(browser, on_cleanup, scenario({ responses: { choose_zip_file: { error: text } } }));
      await page.setViewportSize({ width, height });
      await go(page, 'market');
      await button(page, 'main', '导入 ZIP').click();
      await expect_notice(page, text);
      assert.ok(await reaches(page, '.notice .notice-close'), 'the notice is out of view or covered');
      await button(page, 'main', '导入 ZIP').click();
      await page.waitForFunction(() => document.querySelectorAll('.notice').length === 2);
      await button(page, 'main', '从链接安装').click();
      await page.waitForSelector('[role="dialog"]');
      // Notices that need more room than the sidebar's foot scroll there; nothing lies under them.
      assert.deepEqual(await overlaps(page, '.notices', '.sidebar-item, .brand, .version-text, [role="dialog"]'), []);
      assert.ok(await in_full_view(page, '[role="dialog"]'), 'the dialog is cut off or covered');
      assert.ok(await reaches(page, '[role="dialog"] input'), 'the dialog\'s first field is covered');
      // Each notice is closed where it is (the last one scrolled to), with the dialog still open.
      await page.locator('.notice').nth(1).locator('.notice-close').click();
      await page.locator('.notice').nth(0).locator('.notice-close').click();
      await page.waitForFunction(() => document.querySelectorAll('.notice').length === 0);
      assert.equal(await page.locator('[role="dialog"]').count(), 1);
      await assert_clean(problems);
    },
  })),
  ...SKINS.map((skin) => ({
    name: `window: at 800 x 500 the newest notice is in full view (${skin})`,
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({
        launcher: { skin },
        responses: { choose_zip_file: { error: LONG_NOTICE }, login_offline: { error: SHORT_NOTICE } },
      }));
      await page.setViewportSize({ width: 800, height: 500 });
      await page.evaluate(() => document.fonts.ready);
      for (const row of NOTICE_ROWS) {
        for (const [i, text] of row.texts.entries()) {
          await raise[text](page);
          await page.waitForFunction((n) => document.querySelectorAll('.notice').length === n, i + 1);
        }
        const seen = await newest_notice_view(page);
        assert.deepEqual(seen, {
          text: row.texts[row.texts.length - 1], inside: true, shown: true, not_squeezed: true, close_reachable: true,
          text_starts_in_view: true, text_fits: row.text_fits,
        }, row.texts.join(' / '));
        assert.deepEqual(await overlaps(page, '.notices', '.sidebar-item, .brand, .version-text'), []);
        while (await page.locator('.notice').count() > 0) await page.locator('.notice .notice-close').last().click();
      }
      await assert_clean(problems);
    },
  })),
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
  ...SKINS.map((skin) => ({
    name: `window: at 800 x 500 a failed file's path and the instance folder each keep to one line (${skin})`,
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ launcher: { skin } }));
      await page.setViewportSize({ width: 800, height: 500 });
      await page.click('.sidebar [data-screen="instances"]');
      await page.click('[data-instance="1"]');
      await page.waitForSelector('[data-failure="mods/jei.jar"] .mono');
      await page.evaluate(() => document.fonts.ready);
      // More than one line's height means the text was broken up to fit a squeezed column.
      const lines = (selector) => page.locator(selector).evaluate((e) => {
        const style = getComputedStyle(e);
        const line = style.lineHeight === 'normal' ? parseFloat(style.fontSize) * 1.2 : parseFloat(style.lineHeight);
        return Math.round(e.getBoundingClientRect().height / line);
      });
      assert.equal(await lines('[data-failure="mods/jei.jar"] .mono'), 1);
      assert.equal(await lines('.detail-path'), 1);
      await assert_clean(problems);
    },
  })),
  ...SKINS.map((skin) => ({
    name: `window: at 800 x 500 each item of the instance's info line keeps to one line (${skin})`,
    run: async (browser, on_cleanup) => {
      const config = base_config({ skin });
      Object.assign(config.instances[0], { game_version: '未提供', version: '2.0.1-beta.3+build.1234', target_version: '2.1.0-rc.1+build.5678' });
      const { page, problems } = await start(browser, on_cleanup, scenario({ config }));
      await page.setViewportSize({ width: 800, height: 500 });
      await page.click('.sidebar [data-screen="instances"]');
      await page.click('[data-instance="1"]');
      await page.waitForSelector('.detail-meta span');
      await page.evaluate(() => document.fonts.ready);
      // The line boxes of each item's text: more than one where a word was broken to fit.
      const lines = await page.$$eval('.detail-meta > span', (spans) => spans.map((span) => {
        const range = document.createRange();
        range.selectNodeContents(span);
        const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
        return [span.textContent, tops.size];
      }));
      assert.deepEqual(lines, [['游戏版本 未提供', 1], ['整合包版本 2.0.1-beta.3+build.1234', 1], ['目标版本 2.1.0-rc.1+build.5678', 1]], JSON.stringify(lines));
      await assert_clean(problems);
    },
  })),
  ...SKINS.map((skin) => ({
    name: `window: at 800 x 500 long paths break after a "/" or between words, never inside a name (${skin})`,
    run: async (browser, on_cleanup) => {
      const java = { path: LONG_JAVA, version: '17.0.9', name: 'OpenJDK 17', major: 17, valid: true };
      const { page, problems } = await start(browser, on_cleanup, scenario({ launcher: { skin }, responses: {
        get_instance_path: { value: LONG_FOLDER }, get_java_versions: { value: { versions: [java] } }, choose_zip_file: { value: LONG_ZIP } } }));
      await page.setViewportSize({ width: 800, height: 500 });
      await page.evaluate(() => document.fonts.ready);
      for (const place of PATH_PLACES) {
        await place.open(page);
        await page.waitForFunction(([s, t]) => [...document.querySelectorAll(s)].some((e) => e.textContent === t), [place.selector, place.text]);
        const selector = await page.$$eval(place.selector, (els, t) => {
          const el = els.find((e) => e.textContent === t);
          el.setAttribute('data-long-path', '');
          return '[data-long-path]';
        }, place.text);
        const { breaks, inside_names } = await line_breaks(page, selector);
        assert.ok(breaks.length > 0, `${place.name}: the path does not wrap, so the case shows nothing`);
        assert.deepEqual(inside_names, [], `${place.name}: a name is split (${breaks.join(', ')})`);
        await page.$eval(selector, (e) => e.removeAttribute('data-long-path'));
      }
      await assert_clean(problems);
    },
  })),
  {
    name: 'window: while the settings load the home screen says so, never that there are no instances',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ hold: ['get_config'] }));
      await page.waitForFunction(() => window.__mock.calls('get_config').length === 1);
      const play = page.locator('[data-component="start-button"]');
      await page.waitForSelector('.home-card .card-body');
      const shown = await page.textContent('main');
      for (const none of ['还没有实例', '没有可启动的实例', '整合包市场']) assert.ok(!shown.includes(none), `"${none}" while loading: ${shown}`);
      assert.equal(await page.locator('.home-card [data-state="loading"]').count(), 1);
      assert.equal(await play.isDisabled(), true);
      await settle(page, 'get_config', { value: base_config() });
      await page.waitForSelector('.home-card .home-instance-name');
      assert.equal(await play.isDisabled(), false);
      assert.ok(!(await page.textContent('main')).includes('还没有实例'));
      await assert_clean(problems);
    },
  },
  {
    name: 'window: settings that could not be read leave the instances unknown, with a way to read them again',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ responses: { get_config: { error: '读取配置文件失败: 权限不足' } } }));
      await expect_notice(page, '读取配置文件失败: 权限不足');
      const shown = await page.textContent('main');
      for (const none of ['还没有实例', '没有可启动的实例']) assert.ok(!shown.includes(none), `"${none}" after a failed read: ${shown}`);
      await page.waitForSelector('.home-card [data-state="load-failed"]');
      await page.evaluate(() => window.__mock.respond('get_config', { value: window.__mock.state.config }));
      await button(page, '.home-card', '重试').click();
      await page.waitForSelector('.home-card .home-instance-name');
      assert.equal(await page.locator('[data-component="start-button"]').isDisabled(), false);
      await assert_clean(problems);
    },
  },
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
