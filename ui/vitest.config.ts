// The unit tests: the page's build settings (its constants) with the tests' own, kept apart so
// that building the page needs none of the test packages.
import { defineConfig, mergeConfig } from 'vitest/config';
import page_build from './vite.config.ts';

export default mergeConfig(page_build, defineConfig({
  test: {
    include: ['tests/unit/**/*.test.ts'],
    environment: 'node',
  },
}));
