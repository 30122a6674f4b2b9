import { defineConfig } from 'vitest/config';
import { FIXED_NAMES, fixed_assets } from './build/fixed_assets.ts';

// Fixed output names: the launcher embeds this folder, and its build lists the files it holds.
export default defineConfig({
  base: '/',
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      // Files the stylesheet names that the build adds itself (fixed_assets).
      external: FIXED_NAMES.map((name) => `/${name}`),
      output: {
        entryFileNames: 'assets/index.js',
        chunkFileNames: 'assets/[name].js',
        assetFileNames: 'assets/[name][extname]',
      },
    },
  },
  plugins: [fixed_assets()],
  test: {
    include: ['tests/unit/**/*.test.ts'],
    environment: 'node',
  },
});
