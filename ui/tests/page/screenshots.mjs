// Writes a PNG of each main screen in each skin, and of the states a new user meets first (a
// small window, no instance, link installs, an empty Java path, a confirmation, a link download):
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

function link_installs() {
  const config = base_config();
  const link = (id, folder) => ({ ...config.instances[1], id, name: '_manual', instance_name: folder, modpack_id: 'manual' });
  return { ...config, instances: [link(11, 'Tiny'), link(12, 'Plain'), link(13, 'Tiny2')], modpacks: [{ id: 'manual', name: '_manual', icon: '' }], selected_instance_id: 12 };
}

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
