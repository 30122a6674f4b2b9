// Runs the page's browser cases, each in a fresh browser context, several at once: a case spends
// most of its time waiting for the page to settle, so one browser serves a few side by side.
// Prints one line per case as it ends, then the count line. QUENVAR_PAGE_JOBS sets how many run
// at once (1 runs them one by one, in order).
import { launch_browser } from './harness.mjs';
import { APP_CASES } from './cases_app.mjs';
import { SKIN_CASES } from './cases_skins.mjs';
import { LANDING_CASES } from './cases_landing.mjs';
import { WINDOW_CASES } from './cases_window.mjs';

const only = process.argv[2];
const cases = [...LANDING_CASES, ...SKIN_CASES, ...APP_CASES, ...WINDOW_CASES].filter((c) => !only || c.name.includes(only));
const jobs = Math.max(1, Number.parseInt(process.env.QUENVAR_PAGE_JOBS ?? '4', 10) || 1);
const browser = await launch_browser();
let passed = 0;
let failed = 0;

async function run_case(c) {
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

let next = 0;
async function worker() {
  while (next < cases.length) await run_case(cases[next++]);
}
await Promise.all(Array.from({ length: Math.min(jobs, cases.length) }, worker));
await browser.close();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
