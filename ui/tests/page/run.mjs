// Runs the page's browser cases one by one, each in a fresh browser context, and prints one line
// per case and the count line at the end.
import { launch_browser } from './harness.mjs';
import { APP_CASES } from './cases_app.mjs';
import { SKIN_CASES } from './cases_skins.mjs';
import { LANDING_CASES } from './cases_landing.mjs';
import { WINDOW_CASES } from './cases_window.mjs';

const only = process.argv[2];
const cases = [...LANDING_CASES, ...SKIN_CASES, ...APP_CASES, ...WINDOW_CASES].filter((c) => !only || c.name.includes(only));
const browser = await launch_browser();
let passed = 0;
let failed = 0;
for (const c of cases) {
  const cleanups = [];
  try {
    await c.run(browser, (fn) => cleanups.push(fn));
    passed++;
    console.log(`PASS ${c.name}`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${c.name}\n  ${String(e?.stack ?? e).split('\n').slice(0, 6).join('\n  ')}`);
  } finally {
    for (const fn of cleanups) await fn().catch(() => {});
  }
}
await browser.close();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
