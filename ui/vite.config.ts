import { defineConfig } from 'vite';
import { FIXED_NAMES, fixed_assets } from './build/fixed_assets.ts';
import { service_settings } from './build/service_settings.ts';

const settings = service_settings(process.env);

// The page's build, which needs only the packages of package.json's "dependencies" (the unit
// tests' settings are in vitest.config.ts). Fixed output names: the launcher embeds this folder,
// and its build lists the files it holds. The launcher's build gives each build tree its own
// folder (--outDir); `npm run build` alone writes dist/.
export default defineConfig({
  base: '/',
  // The launcher's build and tests keep Vite's cache in the build tree, not among the sources.
  cacheDir: process.env.QUENVAR_VITE_CACHE_DIR || undefined,
  define: {
    QUENVAR_LAUNCHER_API: JSON.stringify(settings.launcher_api),
    QUENVAR_DEV_API_SERVER: JSON.stringify(settings.dev_api_server),
  },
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
});
