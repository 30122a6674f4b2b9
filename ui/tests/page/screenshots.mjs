// Writes a PNG of each main screen in each skin, and of the states a new user meets first (a
// small window, no instance, link installs, an empty Java path, a confirmation, a link download,
// a failed launch, an error notice beside a dialog, two notices, a first offline account):
// node tests/page/screenshots.mjs OUT_DIR
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launch_browser, open_app } from './harness.mjs';
import { base_config, scenario } from './fixtures.mjs';

const out = resolve(process.argv[2] || 'screenshots');
mkdirSync(out, { recursive: true });
const SKINS = ['default', 'obsidian', 'lone-trail'];
const SCREENS = ['home', 'instances', 'market', 'accounts', 'announcements', 'settings'];

const go = async (page, screen) => {
  await page.click(`.sidebar [data-screen="${screen}"]`);
  await page.waitForSelector(`main[data-screen="${screen}"]`);
};

// Pictures and the display font finish loading before the shot.
async function shoot(page, name) {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForLoadState('networkidle');
  await page.screenshot({ path: join(out, `${name}.png`) });
}

// Link installs in their folder "_manual" and a ZIP import in "manual", as the backend lists them.
function link_installs() {
  const config = base_config();
  const own = (id, folder, name, modpack_id) => ({ ...config.instances[1], id, name, instance_name: folder, modpack_id });
  return {
    ...config,
    instances: [own(11, 'Tiny', '_manual', 'local:_manual'), own(12, 'Plain', '_manual', 'local:_manual'), own(13, 'Tiny2', '_manual', 'local:_manual'), own(14, 'Zipped', 'manual', 'local:manual')],
    modpacks: [{ id: 'local:_manual', name: '_manual', icon: '' }, { id: 'manual', name: 'manual', icon: '' }, { id: 'local:manual', name: 'manual', icon: '' }],
    selected_instance_id: 12,
  };
}

const small = (page) => page.setViewportSize({ width: 800, height: 500 });

// Each row: a file name, the scenario, and what to do before the shot.
const STATES = [
  ['home-800x500', scenario(), async (page) => page.setViewportSize({ width: 800, height: 500 })],
  ['home-no-instance', scenario({ config: { ...base_config(), instances: [], selected_instance_id: null } }), async () => {}],
  ['instances-link-installs', (() => {
    const config = link_installs();
    return scenario({ config, responses: { get_local_modpacks_command: { value: { modpacks: config.modpacks } } } });
  })(), async (page) => {
    await go(page, 'instances');
    await page.click('[data-instance="13"]');
    await page.locator('.detail button', { hasText: '删除实例' }).click();
  }],
  ['settings-empty-java', (() => {
    const config = base_config();
    config.java.jvm_path = '';
    return scenario({ config });
  })(), async (page) => {
    await go(page, 'settings');
    await page.fill('input[name="max_memory_mb"]', '6144');
    await page.click('.settings-save');
    await page.waitForSelector('.notice');
  }],
  ['instances-current-800x500', scenario(), async (page) => {
    await small(page);
    await go(page, 'instances');
    await page.click('[data-instance="2"]');
    await page.locator('.detail button', { hasText: '设为当前实例' }).click();
    await page.waitForSelector('.detail .current-badge');
  }],
  ['instances-failures-800x500', scenario(), async (page) => {
    await small(page);
    await go(page, 'instances');
    await page.click('[data-instance="1"]');
    await page.waitForSelector('[data-section="failures"] [data-failure]');
  }],
  ['market-800x500', scenario({ responses: { fetch_remote_json: { error: '请求 https://api.quenvar.invalid/api/modpacks 失败: 连接超时' } } }), async (page) => {
    await small(page);
    await go(page, 'market');
    await page.waitForSelector('main .danger-text');
  }],
  ['notice-beside-dialog-800x500', scenario({ responses: { choose_zip_file: { error: '打开文件选择窗口失败: 没有可用的文件选择服务，请检查桌面环境的门户设置后重试' } } }), async (page) => {
    await small(page);
    await go(page, 'market');
    await page.locator('main button', { hasText: '导入 ZIP' }).click();
    await page.waitForSelector('.notice');
    await page.locator('main button', { hasText: '从链接安装' }).click();
  }],
  ['two-notices-800x500', scenario({ responses: {
    choose_zip_file: { error: '打开文件选择窗口失败: 没有可用的文件选择服务（org.freedesktop.portal.FileChooser 未响应），请检查桌面环境的门户设置后重试' },
    login_offline: { error: '用户名不能为空' },
  } }), async (page) => {
    await small(page);
    await go(page, 'market');
    await page.locator('main button', { hasText: '导入 ZIP' }).click();
    await page.waitForSelector('.notice');
    await go(page, 'accounts');
    await page.locator('main button', { hasText: '离线登录' }).click();
    await page.waitForFunction(() => document.querySelectorAll('.notice').length === 2);
  }],
  ['launch-failed-800x500', scenario({ hold: ['launch_game'] }), async (page) => {
    await small(page);
    await page.click('[data-component="start-button"]');
    const ev = (stage, progress, message, error = null) => ({ instance_id: 1, instance_name: 'skyblock', stage, progress, message, can_cancel: false, is_finished: stage === 'failed', error });
    await page.evaluate((e) => window.__mock.emit('launch-progress', e), ev('installing', 74, '正在检查并准备游戏文件...'));
    await page.evaluate((e) => window.__mock.emit('launch-progress', e), ev('failed', 100, '启动失败', '版本库 org/example/gone-1.jar: HTTP 404'));
    await page.waitForSelector('.launch-error');
  }],
  ['accounts-first-offline', scenario({ config: { ...base_config(), accounts: [{ id: '1700000000000', username: 'Alex', avatar: null, account_type: 'offline', uuid: null, access_token: null }], selected_account: { id: null, type: 'official' } } }), async (page) => {
    await go(page, 'accounts');
    await page.waitForSelector('[data-account] .badge-accent');
  }],
  ['market-link-download', scenario({ hold: ['download_url'] }), async (page) => {
    await go(page, 'market');
    await page.locator('main button', { hasText: '从链接安装' }).click();
    const inputs = page.locator('[role="dialog"] input[type="text"]');
    await inputs.nth(0).fill('https://cdn.quenvar.invalid/pack.zip');
    await inputs.nth(1).fill('Tiny');
    await page.locator('[role="dialog"] button', { hasText: '安装' }).click();
    await page.waitForFunction(() => window.__mock.calls('download_url').length === 1);
    await page.evaluate(() => window.__mock.emit('modpack-download-progress', {
      modpack_id: 'manual', version_id: 'manual', instance_name: 'Tiny', stage: 'downloading', downloaded_bytes: 37, total_bytes: 100, progress: 37, message: '正在下载 链接文件',
    }));
  }],
];

const browser = await launch_browser();
let written = 0;
for (const skin of SKINS) {
  const { context, page } = await open_app(browser, scenario({ launcher: { skin } }));
  for (const screen of SCREENS) {
    await go(page, screen);
    if (screen === 'instances') await page.click('[data-instance="1"]');
    await shoot(page, `${skin}-${screen}`);
    written++;
  }
  await context.close();
}
for (const [name, state, act] of STATES) {
  const { context, page } = await open_app(browser, state);
  await act(page);
  await shoot(page, `state-${name}`);
  written++;
  await context.close();
}
await browser.close();
console.log(`${written} screenshots in ${out}`);
