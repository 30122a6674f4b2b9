// Writes a PNG of each main screen in each skin: node tests/page/screenshots.mjs OUT_DIR
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launch_browser, open_app } from './harness.mjs';
import { scenario } from './fixtures.mjs';

const out = resolve(process.argv[2] || 'screenshots');
mkdirSync(out, { recursive: true });
const SKINS = ['default', 'obsidian', 'lone-trail'];
const SCREENS = ['home', 'instances', 'market', 'accounts', 'announcements', 'settings'];

const browser = await launch_browser();
let written = 0;
for (const skin of SKINS) {
  const { context, page } = await open_app(browser, scenario({ launcher: { skin } }));
  for (const screen of SCREENS) {
    await page.click(`.sidebar [data-screen="${screen}"]`);
    await page.waitForSelector(`main[data-screen="${screen}"]`);
    if (screen === 'instances') await page.click('[data-instance="1"]');
    // Pictures and the display font finish loading before the shot.
    await page.evaluate(() => document.fonts.ready);
    await page.waitForLoadState('networkidle');
    await page.screenshot({ path: join(out, `${skin}-${screen}.png`) });
    written++;
  }
  await context.close();
}
await browser.close();
console.log(`${written} screenshots in ${out}`);
