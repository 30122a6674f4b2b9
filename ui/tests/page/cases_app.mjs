// The application page against the mock bridge: errors shown as they came, remote text as text,
// no token on screen, the launch dialog, settings saves, deep links, sign-in, installs, updates.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { base_config, scenario, SECRET } from './fixtures.mjs';
import { assert_clean, calls, emit, expect_notice, go, notice_texts, settle, start, stored_config } from './steps.mjs';

const SCREENS = ['home', 'instances', 'market', 'accounts', 'announcements', 'settings'];
const button = (page, scope, text) => page.locator(`${scope} button`, { hasText: text }).first();

// Each row makes one command fail and then does what calls it; the notice must carry the text, or
// with `in_page` the screen itself, once, with no notice besides.
const REJECTIONS = [
  { name: 'start-up configuration', fail: 'get_config', text: '读取配置文件失败: 权限不足', act: async () => {} },
  { name: 'open instance folder', fail: 'open_instance_folder', text: '打开实例目录失败: 没有找到文件管理器',
    act: async (page) => { await go(page, 'instances'); await page.click('[data-instance="1"]'); await button(page, '.detail', '打开文件夹').click(); } },
  { name: 'catalogue', fail: 'fetch_remote_json', text: '请求 https://api.quenvar.invalid/api/modpacks 失败: 连接超时', in_page: true,
    act: async (page) => go(page, 'market') },
  { name: 'offline sign-in', fail: 'login_offline', text: '用户名不能为空',
    act: async (page) => { await go(page, 'accounts'); await button(page, 'main', '离线登录').click(); } },
  { name: 'DLC install', fail: 'install_instance_dlc', text: 'invalid args `downloadUrl` for command `install_instance_dlc`: command install_instance_dlc missing required key downloadUrl',
    act: async (page) => { await go(page, 'instances'); await page.click('[data-instance="1"]'); await button(page, '[data-dlc="music"]', '安装').click(); } },
  { name: 'Java check', fail: 'validate_java', text: 'Java 路径不存在: /usr/lib/jvm/java-17/bin/java',
    act: async (page) => { await go(page, 'settings'); await button(page, 'main', '验证').click(); } },
  { name: 'account deletion', fail: 'delete_account', text: '账号不存在',
    act: async (page) => { await go(page, 'accounts'); await button(page, '[data-account="acc-2"]', '删除').click(); await page.click('.confirm-accept'); } },
  { name: 'clean-up of broken instances', fail: 'cleanup_error_instances_command', text: '读取配置失败',
    act: async (page) => { await go(page, 'instances'); await button(page, 'main', '清理异常实例').click(); } },
];

// Three link installs and a ZIP import, as the backend lists them: the link installs in their
// folder "_manual" (group "local:_manual", each named after it), the import in the folder
// "manual", whose metadata says "manual" while the folder scan files its instance under
// "local:manual"; only the folder names differ.
function link_installs() {
  const config = base_config();
  const own = (id, folder, name, modpack_id) => ({ ...config.instances[1], id, name, instance_name: folder, modpack_id, game_version: '1.20.1' });
  return {
    ...config,
    instances: [own(11, 'Tiny', '_manual', 'local:_manual'), own(12, 'Plain', '_manual', 'local:_manual'), own(13, 'Tiny2', '_manual', 'local:_manual'), own(14, 'Zipped', 'manual', 'local:manual')],
    modpacks: [{ id: 'local:_manual', name: '_manual', icon: '' }, { id: 'manual', name: 'manual', icon: '' }, { id: 'local:manual', name: 'manual', icon: '' }],
    selected_instance_id: 12,
  };
}

// The backend's two flags for an instance folder that holds no version document the launch could
// start, as the instance list carries them.
const NOTHING_DOWNLOADED = '缺少 libraries 和 versions 文件，可能下载未完成';
const NO_LIBRARIES = '缺少 libraries 中的 JAR 文件，下载可能中断';
const NO_GAME_VERSION = '整合包里没有游戏版本文件（versions 中的版本 JSON），按原样无法启动。请改用带游戏版本的整合包，或在实例目录中补上游戏版本后再启动。';

// Each row installs a pack through one dialog; the backend's next configuration lists the new
// instance (in `group`, flagged with `flag` or not) beside an older one of the same folder name in
// another group, flagged the other way, so only the new one's flag may decide what is said.
const FLAGGED_INSTALLS = [
  { name: 'a plain ZIP without game version documents', command: 'import_zip', group: 'local:manual', folder: 'manual', flag: NOTHING_DOWNLOADED,
    other_flag: null, said: ['文件已安装，但无法启动：我的整合包（共 3 个文件）', NO_GAME_VERSION] },
  { name: 'a link pack of mods only', command: 'download_url', group: 'local:_manual', folder: '_manual', flag: NO_LIBRARIES,
    other_flag: null, said: ['文件已安装，但无法启动：我的整合包（共 3 个文件）', NO_GAME_VERSION] },
  { name: 'a ZIP that holds its game version', command: 'import_zip', group: 'local:manual', folder: 'manual', flag: null,
    other_flag: NOTHING_DOWNLOADED, said: ['安装完成：我的整合包（共 3 个文件）'] },
];

async function install_through(page, command) {
  await go(page, 'market');
  if (command === 'import_zip') {
    await button(page, 'main', '导入 ZIP').click();
    await button(page, '[role="dialog"]', '导入').click();
  } else {
    await button(page, 'main', '从链接安装').click();
    const inputs = page.locator('[role="dialog"] input[type="text"]');
    await inputs.nth(0).fill('https://cdn.quenvar.invalid/pack.zip');
    await inputs.nth(1).fill('我的整合包');
    await button(page, '[role="dialog"]', '安装').click();
  }
  await page.waitForFunction((c) => window.__mock.calls(c).length === 1, command);
}

// The web API the backend asks by default, as its own source gives it.
function backend_launcher_api() {
  const header = readFileSync(new URL('../../../vornic-core/service_endpoints.h', import.meta.url), 'utf8');
  return /launcher_api = "([^"]*)"/.exec(header)[1];
}

async function page_has_no_secret(page) {
  const html = await page.content();
  assert.ok(!html.includes(SECRET), 'the access token reached the page');
}

export const APP_CASES = [
  {
    name: 'app: every screen renders in Chinese under the page policy and never shows a token',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario());
      for (const screen of SCREENS) {
        await go(page, screen);
        assert.match(await page.textContent('main .panel-title'), /[\u4e00-\u9fff]/);
        await page_has_no_secret(page);
      }
      await assert_clean(problems);
    },
  },
  ...REJECTIONS.map((row) => ({
    name: `app: a rejected command shows its text: ${row.name}`,
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ responses: { [row.fail]: { error: row.text } } }));
      await row.act(page);
      if (row.in_page) {
        await page.waitForSelector('main .danger-text');
        assert.deepEqual(await page.$$eval('main .danger-text', (els) => els.map((e) => e.textContent)), [row.text]);
        assert.deepEqual(await notice_texts(page), []);
      } else {
        await expect_notice(page, row.text);
      }
      await assert_clean(problems);
    },
  })),
  {
    name: 'app: a DLC list that could not be read says so, with the text and a way to try again',
    run: async (browser, on_cleanup) => {
      const text = '请求 DLC 接口失败 https://api.quenvar.invalid/api/modpacks/pack-sky/dlcs/public: Could not resolve host: api.quenvar.invalid';
      const { page, problems } = await start(browser, on_cleanup, scenario({ responses: { list_instance_dlcs_command: { error: text } } }));
      await go(page, 'instances');
      await page.click('[data-instance="1"]');
      const section = '[data-section="dlc"]';
      await page.waitForSelector(`${section} .load-failed`);
      assert.match(await page.textContent(`${section} .load-failed`), /无法读取 DLC 列表/);
      assert.deepEqual(await page.$$eval(`${section} .danger-text`, (els) => els.map((e) => e.textContent)), [text]);
      assert.doesNotMatch(await page.textContent(section), /没有可用的 DLC/);
      assert.deepEqual(await notice_texts(page), []);
      // Once the backend answers, trying again shows the list in place of the failure.
      await page.evaluate(() => window.__mock.respond('list_instance_dlcs_command', { value: [] }));
      await button(page, `${section} .load-failed`, '重试').click();
      await page.waitForSelector(`${section} .load-failed`, { state: 'detached' });
      assert.match(await page.textContent(section), /没有可用的 DLC/);
      assert.equal((await calls(page, 'list_instance_dlcs_command')).length, 2);
      await assert_clean(problems);
    },
  },
  {
    name: 'app: a DLC row lists only the facts it has, one separator between each two',
    run: async (browser, on_cleanup) => {
      const dlc = (id, installed_version, version, author) => ({ id, name: id, version, installed_version, description: null, author,
        download_url: `https://cdn.quenvar.invalid/${id}.zip`, sha256: null, enabled: installed_version !== null,
        state: installed_version === null ? 'not_installed' : 'installed', last_error: null });
      // Each row: the DLC, then what its line of facts says.
      const rows = [
        [dlc('fresh', null, '2.3.1', 'Community Builders Team'), '最新 2.3.1 · Community Builders Team'],
        [dlc('nameless', null, '2.3.1', null), '最新 2.3.1'],
        [dlc('only-author', null, '', '作者'), '作者'],
        [dlc('kept', '1.0', '1.1', null), '已装 1.0 · 最新 1.1'],
        [dlc('everything', '1.0', '1.1', '作者'), '已装 1.0 · 最新 1.1 · 作者'],
        [dlc('bare', null, '', null), ''],
      ];
      const { page, problems } = await start(browser, on_cleanup, scenario({ responses: { list_instance_dlcs_command: { value: rows.map(([d]) => d) } } }));
      await go(page, 'instances');
      await page.click('[data-instance="1"]');
      await page.waitForSelector('[data-dlc="bare"]');
      const facts = await page.$$eval('[data-section="dlc"] [data-dlc] .row-main > .muted', (els) => els.map((e) => e.textContent));
      assert.deepEqual(facts, rows.map(([, said]) => said));
      await assert_clean(problems);
    },
  },
  {
    name: 'app: remote text is shown as text, never as markup',
    run: async (browser, on_cleanup) => {
      const evil = '<img class="injected" src="x.png" onerror="window.__hit=1">注意';
      const { page, problems } = await start(browser, on_cleanup, scenario({
        responses: {
          fetch_announcements: { value: { announcements: [{ title: `<b>标题</b>`, content: evil }] } },
          fetch_remote_json: { value: { modpacks: [{ id: 'x', name: '<i>包</i>', description: evil, versions: [] }] } },
        },
      }));
      await go(page, 'announcements');
      await page.waitForSelector('[data-component="announcement-card"]');
      assert.ok((await page.textContent('main')).includes(evil));
      assert.ok((await page.textContent('main')).includes('<b>标题</b>'));
      await go(page, 'market');
      await page.waitForSelector('[data-entry="x"]');
      assert.ok((await page.textContent('[data-entry="x"]')).includes(evil));
      assert.equal(await page.locator('.injected, main b, main i').count(), 0);
      assert.equal(await page.evaluate(() => window.__hit), undefined);
      await assert_clean(problems);
    },
  },
  {
    name: 'app: the launch dialog follows its instance and ignores other launches',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ hold: ['launch_game'] }));
      await page.click('[data-component="start-button"]');
      await page.waitForSelector('[data-component="launch-progress-modal"]');
      assert.deepEqual((await calls(page, 'launch_game')).map((c) => c.args), [{ instanceId: 1 }]);
      const cancel = page.locator('.launch-cancel');
      const ev = (id, stage, progress, message, can_cancel, is_finished = false, error = null) =>
        ({ instance_id: id, instance_name: `inst-${id}`, stage, progress, message, can_cancel, is_finished, error });
      // Each step: an event, then what the dialog shows (message, cancel enabled).
      const steps = [
        [ev(1, 'preparing', 6, '正在准备启动环境...', true), '正在准备启动环境...', true],
        [ev(2, 'failed', 100, '启动失败', false, true, '别的实例出错了'), '正在准备启动环境...', true],
        [ev(1, 'installing', 74, '正在检查并准备游戏文件...', true), '正在检查并准备游戏文件...', true],
        [ev(2, 'preparing', 6, '别的实例在准备', true), '正在检查并准备游戏文件...', true],
        [ev(1, 'launching', 96, '游戏进程已创建，正在等待窗口出现...', false), '游戏进程已创建，正在等待窗口出现...', false],
      ];
      for (const [payload, message, enabled] of steps) {
        await emit(page, 'launch-progress', payload);
        assert.equal(await page.textContent('.launch-message'), message);
        assert.equal(await cancel.isEnabled(), enabled, `cancel for ${payload.instance_id}/${payload.stage}`);
      }
      assert.equal(await page.locator('.launch-error').count(), 0);
      // While it runs, Escape leaves the dialog alone.
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('[data-component="launch-progress-modal"]').count(), 1);
      assert.equal(await page.textContent('.launch-percent'), '96%');
      const fill_colour = () => page.$eval('[data-component="launch-progress-modal"] .progress-fill', (e) => getComputedStyle(e).backgroundColor);
      const running_colour = await fill_colour();
      const failure = 'Java 进程退出，代码 1\n<b>Exception</b> in thread "main"';
      await emit(page, 'launch-progress', ev(1, 'failed', 100, '启动失败', false, true, failure));
      assert.equal(await page.textContent('.launch-error'), failure);
      // The event says 100; the bar stays where the launch got to, drawn as failed, with no
      // percentage beside "启动失败".
      const bar = '[data-component="launch-progress-modal"] [data-component="progress-bar"]';
      assert.deepEqual([await page.getAttribute(bar, 'aria-valuenow'), await page.getAttribute(bar, 'data-state')], ['96', 'failed']);
      assert.equal(await page.locator('.launch-percent').count(), 0);
      assert.notEqual(await fill_colour(), running_colour);
      assert.doesNotMatch(await page.textContent('.launch-line'), /%/);
      await settle(page, 'launch_game', { value: { success: true, message: '', instance_name: '空岛生存', game_version: '1.20.1' } });
      await assert_clean(problems);
    },
  },
  {
    name: 'app: cancelling a launch calls cancel for that instance',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ hold: ['launch_game'] }));
      await page.click('[data-component="start-button"]');
      assert.equal(await page.locator('.launch-cancel').isEnabled(), false);
      await emit(page, 'launch-progress', { instance_id: 1, instance_name: 'skyblock', stage: 'preparing', progress: 6, message: 'x', can_cancel: true, is_finished: false, error: null });
      await page.click('.launch-cancel');
      await page.waitForFunction(() => window.__mock.calls('cancel_launch_command').length === 1);
      assert.deepEqual((await calls(page, 'cancel_launch_command'))[0].args, { instanceId: 1 });
      await settle(page, 'launch_game', { error: '启动已取消' });
      await page.waitForSelector('.launch-error');
      assert.equal(await page.textContent('.launch-error'), '启动已取消');
      await assert_clean(problems);
    },
  },
  {
    name: 'app: a settings save after a background change keeps that change',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario());
      await go(page, 'settings');
      // Another command changes the configuration while the screen is open.
      await page.evaluate(() => {
        const c = window.__mock.state.config;
        c.launcher.prism_root_dir = '/后台/prism';
        c.selected_instance_id = 3;
        c.accounts.push({ id: 'acc-3', username: 'Herobrine', avatar: null, account_type: 'offline', uuid: null, access_token: null });
      });
      await page.fill('input[name="pcl2_root_dir"]', '/home/me/PCL');
      await page.fill('input[name="max_memory_mb"]', '8192');
      await page.click('.settings-save');
      await expect_notice(page, '设置已保存');
      const saved = await stored_config(page);
      assert.equal(saved.launcher.prism_root_dir, '/后台/prism');
      assert.equal(saved.selected_instance_id, 3);
      assert.deepEqual(saved.accounts.map((a) => a.id), ['acc-1', 'acc-2', 'acc-3']);
      assert.equal(saved.accounts[0].access_token, SECRET, 'the stored token came back unchanged');
      assert.equal(saved.launcher.pcl2_root_dir, '/home/me/PCL');
      assert.equal(saved.java.max_memory_mb, 8192);
      const order = (await calls(page)).map((c) => c.command).filter((c) => c === 'get_config' || c === 'save_config_command');
      assert.deepEqual(order.slice(-2), ['get_config', 'save_config_command']);
      await assert_clean(problems);
    },
  },
  {
    name: 'app: an install link asks before installing (link event)',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ hold: ['download_modpack'] }));
      const link = 'quenvar://install?modpackId=pack-sky&note=%3Cb%3Ehi%3C%2Fb%3E';
      await emit(page, 'deep-link://new-url', [link]);
      await page.waitForSelector('.link-text');
      assert.equal(await page.textContent('.link-text'), link);
      assert.equal(await page.locator('main[data-screen="market"]').count(), 1);
      const installs = async () => (await calls(page)).filter((c) => ['download_modpack', 'download_url', 'import_zip', 'install_instance_dlc'].includes(c.command));
      assert.deepEqual(await installs(), []);
      await page.click('.install-confirm');
      await page.waitForFunction(() => window.__mock.calls('download_modpack').length === 1);
      assert.deepEqual((await installs()).map((c) => [c.command, c.args.modpackId, c.args.versionId, c.args.instanceName]), [['download_modpack', 'pack-sky', 'v2', '空岛生存']]);
      await settle(page, 'download_modpack', { error: '实例目录已存在且不为空，请删除它或选择其他实例名称' });
      await page.waitForSelector('.install-error');
      assert.equal(await page.textContent('.install-error'), '实例目录已存在且不为空，请删除它或选择其他实例名称');
      await assert_clean(problems);
    },
  },
  {
    name: 'app: the link that started the launcher asks too, and cancelling installs nothing',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({
        responses: { 'plugin:deep-link|get_current': { value: ['quenvar://install?modpackId=pack-tech'] } },
      }));
      await page.waitForSelector('.link-text');
      await button(page, '[role="dialog"]', '取消').click();
      assert.equal(await page.locator('[role="dialog"]').count(), 0);
      assert.deepEqual(await calls(page, 'download_modpack'), []);
      await assert_clean(problems);
    },
  },
  {
    name: 'app: Microsoft sign-in shows the device code with open and cancel',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ hold: ['login_microsoft'] }));
      await go(page, 'accounts');
      await button(page, 'main', 'Microsoft').click();
      await page.waitForSelector('[data-component="login-modal"]');
      await emit(page, 'microsoft-auth-device-code', { user_code: 'ABCD-1234', verification_url: 'https://microsoft.invalid/link', message: '请访问 https://microsoft.invalid/link 并输入代码 ABCD-1234' });
      assert.equal(await page.textContent('.device-code-value'), 'ABCD-1234');
      await button(page, '[role="dialog"]', '打开验证网页').click();
      await button(page, '[role="dialog"]', '取消登录').click();
      await page.waitForFunction(() => window.__mock.calls('cancel_microsoft_login').length === 1);
      assert.deepEqual((await calls(page, 'open_external_url')).map((c) => c.args), [{ url: 'https://microsoft.invalid/link' }]);
      await settle(page, 'login_microsoft', { error: 'Microsoft 正版登录已取消' });
      await expect_notice(page, 'Microsoft 正版登录已取消');
      assert.equal(await page.locator('[data-component="login-modal"]').count(), 0);
      await assert_clean(problems);
    },
  },
  {
    name: 'app: a catalogue install follows its own progress and leads to repair',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ hold: ['download_modpack'] }));
      await go(page, 'market');
      await page.click('[data-entry="pack-sky"]');
      await page.fill('input[name="instance-name"]', 'skyblock');
      await page.selectOption('select[name="version"]', 'v1');
      await page.check('[role="dialog"] input[type="checkbox"]');
      await page.selectOption('select[name="strategy"]', 'overwrite');
      await page.click('.install-confirm');
      await page.waitForFunction(() => window.__mock.calls('download_modpack').length === 1);
      const [call] = await calls(page, 'download_modpack');
      assert.deepEqual(
        [call.args.versionId, call.args.versionLabel, call.args.gameVersion, call.args.updateExisting, call.args.updateStrategy, call.args.downloadUrl],
        ['v1', '1.0.0', '1.19.2', true, 'overwrite', 'https://cdn.quenvar.invalid/sky-1.0.0.zip'],
      );
      const progress = (instance_name, progress, message) => ({ modpack_id: 'pack-sky', version_id: 'v1', instance_name, stage: 'downloading', downloaded_bytes: 1, total_bytes: 2, progress, message });
      await emit(page, 'modpack-download-progress', progress('another', 90, '别的安装'));
      await emit(page, 'modpack-download-progress', progress('skyblock', 40, '正在下载资源 mods/a.jar'));
      assert.equal(await page.textContent('.install-progress .muted'), '正在下载资源 mods/a.jar');
      await settle(page, 'download_modpack', { value: {
        success: false, instance_name: 'skyblock', version: '1.0.0', game_version: '1.19.2', install_path: '/x', source_url: 'https://x.invalid',
        extracted_files: 10, partial_failures: [{ path: 'mods/a.jar', file_name: 'a.jar', downloads: [], sha512: null, size: null, error: 'HTTP 404' }],
      } });
      await button(page, '[role="dialog"]', '前往修复').click();
      await page.waitForSelector('main[data-screen="instances"] [data-instance-detail="1"]');
      await assert_clean(problems);
    },
  },
  {
    name: 'app: the launcher update downloads with the announced data and shows its progress',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({
        launcher: { auto_check_update: true },
        hold: ['download_launcher_update'],
        responses: { check_launcher_update: { value: {
          current_version: '0.0.8', latest_version: '0.1.0', has_update: true, download_url: 'https://dl.quenvar.invalid/q', changelog: '新的<b>功能</b>',
          sha256: 'b'.repeat(64), file_size: 1234, date: '2025-05-01',
        } } },
      }));
      await page.waitForSelector('.changelog');
      assert.equal(await page.textContent('.changelog'), '新的<b>功能</b>');
      await button(page, '[role="dialog"]', '立即更新').click();
      await page.waitForFunction(() => window.__mock.calls('download_launcher_update').length === 1);
      assert.deepEqual((await calls(page, 'download_launcher_update'))[0].args,
        { url: 'https://dl.quenvar.invalid/q', version: '0.1.0', sha256: 'b'.repeat(64), fileSize: 1234 });
      await emit(page, 'launcher-update-progress', { stage: 'downloading', downloaded_bytes: 617, total_bytes: 1234, progress: 50, message: '正在下载更新' });
      assert.equal(await page.getAttribute('[role="dialog"] [data-component="progress-bar"]', 'aria-valuenow'), '50');
      await settle(page, 'download_launcher_update', { error: '下载启动器更新失败: SHA-256 不匹配' });
      await page.waitForSelector('[role="dialog"] .danger-text');
      assert.equal(await page.textContent('[role="dialog"] .danger-text'), '下载启动器更新失败: SHA-256 不匹配');
      await assert_clean(problems);
    },
  },
  {
    name: 'app: the title bar moves, minimizes, maximizes and closes the window',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario());
      await page.mouse.move(300, 16);
      await page.mouse.down();
      await page.mouse.up();
      for (const label of ['最小化', '最大化', '关闭']) await page.click(`.titlebar [aria-label="${label}"]`);
      await page.waitForFunction(() => window.__mock.calls().filter((c) => c.command.startsWith('plugin:window|')).length === 4);
      const ops = (await calls(page)).map((c) => c.command).filter((c) => c.startsWith('plugin:window|'));
      assert.deepEqual(ops, ['plugin:window|start_dragging', 'plugin:window|minimize', 'plugin:window|internal_toggle_maximize', 'plugin:window|close']);
      await assert_clean(problems);
    },
  },
  {
    name: 'app: a failed file is repaired from a chosen file, and a cancelled choice repairs nothing',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ responses: { choose_repair_file: { value: null } } }));
      await go(page, 'instances');
      await page.click('[data-instance="1"]');
      await button(page, '[data-failure="mods/jei.jar"]', '选择本地文件').click();
      await page.waitForFunction(() => window.__mock.calls('choose_repair_file').length === 1);
      await page.evaluate(() => window.__mock.respond('choose_repair_file', { value: '/home/me/下载/jei.jar' }));
      await button(page, '[data-failure="mods/jei.jar"]', '选择本地文件').click();
      await page.waitForFunction(() => window.__mock.calls('repair_instance_failure_with_file_command').length === 1);
      assert.deepEqual((await calls(page, 'repair_instance_failure_with_file_command')).map((c) => c.args),
        [{ instanceId: 1, failurePath: 'mods/jei.jar', sourceFile: '/home/me/下载/jei.jar' }]);
      await button(page, '[data-failure="mods/create.jar"]', '重新下载').click();
      await page.waitForFunction(() => window.__mock.calls('redownload_instance_failure_command').length === 1);
      assert.deepEqual((await calls(page, 'redownload_instance_failure_command'))[0].args, { instanceId: 1, failurePath: 'mods/create.jar' });
      await assert_clean(problems);
    },
  },
  {
    name: 'app: deleting an instance asks first',
    run: async (browser, on_cleanup) => {
      const config = base_config();
      const after = { ...config, instances: config.instances.filter((i) => i.id !== 2) };
      const { page, problems } = await start(browser, on_cleanup, scenario({ responses: { delete_instance_command: { value: after } } }));
      await go(page, 'instances');
      await page.click('[data-instance="2"]');
      await button(page, '.detail', '删除实例').click();
      await button(page, '[role="dialog"]', '取消').click();
      assert.deepEqual(await calls(page, 'delete_instance_command'), []);
      await button(page, '.detail', '删除实例').click();
      await page.click('.confirm-accept');
      await page.waitForFunction(() => !document.querySelector('[data-instance="2"]'));
      assert.deepEqual((await calls(page, 'delete_instance_command')).map((c) => c.args), [{ instanceId: 2 }]);
      await assert_clean(problems);
    },
  },
  {
    name: 'app: DLC actions send their arguments and show their own download progress',
    run: async (browser, on_cleanup) => {
      const result = { value: { success: true, instance_name: 'skyblock', version: '', game_version: null, install_path: '/x', source_url: '', extracted_files: 1 } };
      const { page, problems } = await start(browser, on_cleanup, scenario({
        hold: ['update_instance_dlc'],
        responses: { set_instance_dlc_enabled: result, install_instance_dlc: result },
      }));
      await go(page, 'instances');
      await page.click('[data-instance="1"]');
      await button(page, '[data-dlc="shaders"]', '更新').click();
      await page.waitForFunction(() => window.__mock.calls('update_instance_dlc').length === 1);
      const progress = (version_id, progress, message) => ({ modpack_id: 'pack-sky', version_id, instance_name: 'skyblock', stage: 'downloading', downloaded_bytes: 0, total_bytes: null, progress, message });
      await emit(page, 'modpack-download-progress', progress('music', 10, '别的 DLC'));
      await emit(page, 'modpack-download-progress', progress('shaders', 30, '正在下载 DLC 文件'));
      assert.equal(await page.textContent('[data-dlc="shaders"] .inline-progress .muted'), '正在下载 DLC 文件');
      await settle(page, 'update_instance_dlc', result);
      await page.waitForSelector('[data-dlc="shaders"] .inline-progress', { state: 'detached' });
      await button(page, '[data-dlc="shaders"]', '禁用').click();
      await button(page, '[data-dlc="music"]', '安装').click();
      await page.waitForFunction(() => window.__mock.calls('install_instance_dlc').length === 1);
      const args = async (command) => (await calls(page, command)).map((c) => c.args);
      assert.deepEqual(await args('update_instance_dlc'), [{ instanceId: 1, dlcId: 'shaders', downloadUrl: 'https://cdn.quenvar.invalid/s.zip', sha256: null }]);
      assert.deepEqual(await args('set_instance_dlc_enabled'), [{ instanceId: 1, dlcId: 'shaders', enabled: false }]);
      assert.deepEqual(await args('install_instance_dlc'), [{ instanceId: 1, dlcId: 'music', downloadUrl: 'https://cdn.quenvar.invalid/m.zip', sha256: null }]);
      await assert_clean(problems);
    },
  },
  {
    name: 'app: ZIP import and link install send their arguments',
    run: async (browser, on_cleanup) => {
      const result = { value: { success: true, instance_name: 'x', version: 'manual', game_version: null, install_path: '/x', source_url: '', extracted_files: 3 } };
      const { page, problems } = await start(browser, on_cleanup, scenario({
        responses: { choose_zip_file: { value: '/home/me/下载/我的整合包.zip' }, import_zip: result, download_url: result },
      }));
      await go(page, 'market');
      await button(page, 'main', '导入 ZIP').click();
      await page.waitForSelector('[role="dialog"]');
      await button(page, '[role="dialog"]', '导入').click();
      await page.waitForSelector('.install-result');
      await button(page, '[role="dialog"]', '完成').click();
      await button(page, 'main', '从链接安装').click();
      const inputs = page.locator('[role="dialog"] input[type="text"]');
      await inputs.nth(0).fill(' https://cdn.quenvar.invalid/pack.zip ');
      await inputs.nth(1).fill('链接整合包');
      await button(page, '[role="dialog"]', '安装').click();
      await page.waitForSelector('.install-result');
      assert.deepEqual((await calls(page, 'import_zip')).map((c) => c.args), [{
        zipPath: '/home/me/下载/我的整合包.zip', instanceName: '我的整合包', modpackId: 'manual', modpackName: null, updateExisting: false, updateStrategy: null,
      }]);
      assert.deepEqual((await calls(page, 'download_url')).map((c) => c.args), [{ url: 'https://cdn.quenvar.invalid/pack.zip', instanceName: '链接整合包' }]);
      await assert_clean(problems);
    },
  },
  {
    name: 'app: link installs are told apart by their own names, their group only as group',
    run: async (browser, on_cleanup) => {
      const config = link_installs();
      const { page, problems } = await start(browser, on_cleanup, scenario({
        config,
        hold: ['launch_game'],
        responses: { get_local_modpacks_command: { value: { modpacks: config.modpacks } }, choose_zip_file: { value: '/home/me/下载/包.zip' } },
      }));
      await page.waitForSelector('.home-instance-name');
      assert.equal(await page.textContent('.home-instance-name'), 'Plain');
      assert.deepEqual(await page.$$eval('select[aria-label="选择实例"] option', (os) => os.map((o) => o.textContent)), ['Tiny', 'Plain', 'Tiny2', 'Zipped']);
      await page.click('[data-component="start-button"]');
      await page.waitForSelector('[data-component="launch-progress-modal"]');
      assert.equal(await page.getAttribute('[data-component="launch-progress-modal"]', 'aria-label'), '启动 Plain');
      await button(page, '[role="dialog"]', '隐藏').click();
      await go(page, 'instances');
      // Each group by what it holds, its icon by the label's first character, never the folder's "_".
      const groups = await page.$$eval('.group', (els) => els.map((g) => [g.dataset.group, g.querySelector('.group-icon').textContent, g.querySelector('.group-name').textContent]));
      assert.deepEqual(groups, [['local:_manual', '链', '链接安装'], ['local:manual', '手', '手动导入']]);
      assert.deepEqual(await page.$$eval('.instance-row-name', (els) => els.map((e) => e.textContent)), ['Tiny', 'Plain', 'Tiny2', 'Zipped']);
      await page.click('[data-instance="13"]');
      assert.equal(await page.textContent('.detail-title'), 'Tiny2');
      await button(page, '.detail', '删除实例').click();
      assert.match(await page.textContent('[role="dialog"] .prose'), /“Tiny2”/);
      await page.keyboard.press('Escape');
      // A ZIP import offers each group once, by the same labels.
      await go(page, 'market');
      await button(page, 'main', '导入 ZIP').click();
      assert.deepEqual(await page.$$eval('[role="dialog"] select option', (os) => os.map((o) => [o.value, o.textContent])), [['manual', '手动导入'], ['local:_manual', '链接安装']]);
      await settle(page, 'launch_game', { value: { success: true, message: '', instance_name: 'Plain', game_version: '1.20.1' } });
      await assert_clean(problems);
    },
  },
  ...[
    ['nothing is selected', null],
    ['the selected account was deleted', 'acc-gone'],
  ].map(([name, selected_id]) => ({
    name: `app: a new offline account the launch would use is marked current when ${name}`,
    run: async (browser, on_cleanup) => {
      const config = { ...base_config(), accounts: [], selected_account: { id: selected_id, type: 'offline' } };
      const { page, problems } = await start(browser, on_cleanup, scenario({ config, hold: ['login_offline'] }));
      await go(page, 'accounts');
      await page.fill('input[name="offline-name"]', 'Alex');
      await page.press('input[name="offline-name"]', 'Enter');
      await page.waitForFunction(() => window.__mock.calls('login_offline').length === 1);
      // The backend stores the account and leaves the selection as it was.
      await page.evaluate(() => window.__mock.state.config.accounts.push({ id: '1700000000000', username: 'Alex', avatar: null, account_type: 'offline', uuid: null, access_token: null }));
      await settle(page, 'login_offline', { value: { success: true, username: 'Alex', account_type: 'offline', account_id: '1700000000000', message: '欢迎，Alex！' } });
      await page.waitForSelector('[data-account="1700000000000"] .badge-accent');
      assert.equal(await page.textContent('[data-account="1700000000000"] .badge-accent'), '当前');
      assert.equal(await button(page, '[data-account="1700000000000"]', '使用').isDisabled(), true);
      assert.deepEqual((await stored_config(page)).selected_account, { id: selected_id, type: 'offline' });
      await go(page, 'home');
      assert.equal(await page.textContent('.home-account-name'), 'Alex');
      await assert_clean(problems);
    },
  })),
  {
    name: 'app: an added account is not marked current while another selected one is used',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario());
      await go(page, 'accounts');
      assert.deepEqual(await page.$$eval('[data-account]', (rows) => rows.map((r) => [r.dataset.account, !!r.querySelector('.badge-accent')])), [['acc-1', true], ['acc-2', false]]);
      await button(page, '[data-account="acc-2"]', '使用').click();
      await page.waitForFunction(() => window.__mock.state.config.selected_account.id === 'acc-2');
      await page.waitForSelector('[data-account="acc-2"] .badge-accent');
      assert.deepEqual(await page.$$eval('[data-account]', (rows) => rows.map((r) => [r.dataset.account, !!r.querySelector('.badge-accent')])), [['acc-1', false], ['acc-2', true]]);
      await assert_clean(problems);
    },
  },
  {
    name: 'app: making an instance current shows at once in its details and in the list',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario());
      await go(page, 'instances');
      const marked = () => page.$$eval('[data-instance]', (rows) => rows.filter((r) => r.querySelector('.current-badge')).map((r) => r.dataset.instance));
      assert.deepEqual(await marked(), ['1']);
      await page.click('[data-instance="2"]');
      const make_current = button(page, '.detail', '设为当前实例');
      assert.equal(await page.locator('.detail .current-badge').count(), 0);
      assert.equal(await make_current.isEnabled(), true);
      await make_current.click();
      await page.waitForSelector('.detail .current-badge');
      assert.equal(await page.textContent('.detail .current-badge'), '当前实例');
      assert.equal(await make_current.isDisabled(), true);
      assert.deepEqual(await marked(), ['2']);
      assert.equal((await stored_config(page)).selected_instance_id, 2);
      await go(page, 'home');
      assert.equal(await page.textContent('.home-instance-name'), '原版 1.21');
      await assert_clean(problems);
    },
  },
  {
    name: "app: the catalogue is asked at the backend's web API, the development server only in a build for it",
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ responses: { fetch_remote_json: { error: '连接超时' } } }));
      await go(page, 'market');
      await page.waitForSelector('main .danger-text');
      const api = backend_launcher_api();
      const expected = [`${api.endsWith('/api') ? api : `${api}/api`}/modpacks`];
      if (process.env.QUENVAR_DEV_API_SERVER === '1') expected.push('http://localhost:4000/api/modpacks');
      assert.deepEqual((await calls(page, 'fetch_remote_json')).map((c) => c.args.url), expected);
      await assert_clean(problems);
    },
  },
  {
    name: 'app: an empty Java path means the Java the launcher finds, and is never checked as missing',
    run: async (browser, on_cleanup) => {
      const config = base_config();
      config.java.jvm_path = '';
      const { page, problems } = await start(browser, on_cleanup, scenario({ config }));
      await go(page, 'settings');
      const path = page.locator('input[name="jvm_path"]');
      assert.equal(await path.inputValue(), '');
      assert.match(await path.getAttribute('placeholder'), /自动/);
      const validate = button(page, 'main', '验证');
      assert.equal(await validate.isDisabled(), true);
      await validate.click({ force: true });
      await path.fill('/usr/lib/jvm/java-17/bin/java');
      await validate.click();
      await page.waitForFunction(() => window.__mock.calls('validate_java').length === 1);
      assert.deepEqual((await calls(page, 'validate_java')).map((c) => c.args), [{ javaPath: '/usr/lib/jvm/java-17/bin/java' }]);
      await assert_clean(problems);
    },
  },
  {
    name: 'app: a link install shows the percentage its events carry',
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({ hold: ['download_url'] }));
      await go(page, 'market');
      await button(page, 'main', '从链接安装').click();
      const inputs = page.locator('[role="dialog"] input[type="text"]');
      await inputs.nth(0).fill('https://cdn.quenvar.invalid/pack.zip');
      await inputs.nth(1).fill('Tiny');
      await button(page, '[role="dialog"]', '安装').click();
      await page.waitForFunction(() => window.__mock.calls('download_url').length === 1);
      const progress = (instance_name, progress) => ({ modpack_id: 'manual', version_id: 'manual', instance_name, stage: 'downloading', downloaded_bytes: 10, total_bytes: 100, progress, message: '正在下载 链接文件' });
      await emit(page, 'modpack-download-progress', progress('Other', 90));
      await emit(page, 'modpack-download-progress', progress('Tiny', 37.4));
      assert.equal(await page.textContent('[role="dialog"] .install-progress'), '正在下载 链接文件37%');
      await settle(page, 'download_url', { error: '下载失败' });
      await assert_clean(problems);
    },
  },
  ...FLAGGED_INSTALLS.map((row) => ({
    name: `app: after an install the page says whether the pack can start: ${row.name}`,
    run: async (browser, on_cleanup) => {
      const { page, problems } = await start(browser, on_cleanup, scenario({
        hold: [row.command],
        responses: { choose_zip_file: { value: '/home/me/下载/我的整合包.zip' } },
      }));
      await install_through(page, row.command);
      // The backend's instance scan lists the new folder, flagged from what it holds.
      await page.evaluate(([row, base]) => {
        const c = window.__mock.state.config;
        const made = (id, group, flag) => ({ ...base, id, name: group, instance_name: '我的整合包', modpack_id: group, version: 'manual', game_version: '未提供',
          install_state: flag ? 'error' : 'installed', last_error: flag, partial_failure: null, target_version: 'manual' });
        c.instances.push(made(7, 'pack-sky', row.other_flag), made(8, row.group, row.flag));
      }, [row, base_config().instances[1]]);
      await settle(page, row.command, { value: {
        success: true, instance_name: '我的整合包', version: 'manual', game_version: null,
        install_path: `/opt/quenvar/.modpacks/${row.folder}/我的整合包`, source_url: '', extracted_files: 3,
      } });
      await page.waitForSelector('[role="dialog"] .install-result');
      assert.deepEqual(await page.$$eval('[role="dialog"] .install-result > *', (els) => els.map((e) => e.textContent)), row.said);
      await assert_clean(problems);
    },
  })),
  {
    name: "app: the play bar shows the instance's flag where it cannot say READY",
    run: async (browser, on_cleanup) => {
      const config = base_config();
      const rows = [
        ['installed', null, 'READY'],
        ['update_available', null, 'READY'],
        ['error', NOTHING_DOWNLOADED, '异常'],
        ['installing', null, '安装中'],
        ['not_installed', null, '未安装'],
      ];
      config.instances = rows.map(([state, flag], i) => ({ ...config.instances[1], id: 21 + i, instance_name: `实例${i}`, install_state: state, last_error: flag }));
      config.selected_instance_id = 21;
      const { page, problems } = await start(browser, on_cleanup, scenario({ config }));
      const bar_end = '[data-component="start-button"] .lone-btn-composite__bottom > :last-child';
      for (const [i, [state, , said]] of rows.entries()) {
        await page.selectOption('select[aria-label="选择实例"]', String(21 + i));
        await page.waitForFunction((i) => document.querySelector('.home-instance-name').textContent === `实例${i}`, i);
        assert.equal(await page.textContent(bar_end), said, state);
      }
      await assert_clean(problems);
    },
  },
];
