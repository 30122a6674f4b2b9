// Small steps the cases share.
import assert from 'node:assert/strict';
import { open_app } from './harness.mjs';

export async function start(browser, on_cleanup, scenario) {
  const opened = await open_app(browser, scenario);
  on_cleanup(() => opened.context.close());
  return opened;
}

export async function go(page, screen) {
  await page.click(`.sidebar [data-screen="${screen}"]`);
  await page.waitForSelector(`main[data-screen="${screen}"]`);
}

export const calls = (page, command) => page.evaluate((c) => window.__mock.calls(c), command);
export const emit = (page, event, payload) => page.evaluate(([e, p]) => window.__mock.emit(e, p), [event, payload]);
export const settle = (page, command, response) => page.evaluate(([c, r]) => window.__mock.settle(c, r), [command, response]);
export const stored_config = (page) => page.evaluate(() => window.__mock.state.config);

// The page's own problems (policy violations, script errors, requests that left the page's files).
export async function assert_clean(problems) {
  assert.deepEqual(await problems(), []);
}

export async function notice_texts(page) {
  return page.$$eval('.notice .notice-text', (els) => els.map((e) => e.textContent));
}

// Waits until a notice shows exactly `text`.
export async function expect_notice(page, text) {
  await page.waitForFunction((t) => [...document.querySelectorAll('.notice .notice-text')].some((e) => e.textContent === t), text);
}
