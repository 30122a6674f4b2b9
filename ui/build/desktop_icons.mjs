// Usage: node build/desktop_icons.mjs <out dir> <name> <size>...
// Writes the desktop icons (desktop_icons.ts), loaded through Vite since Node runs no TypeScript.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const [out, name, ...sizes] = process.argv.slice(2);
if (!out || !name || sizes.length === 0) {
  console.error('usage: desktop_icons.mjs <out dir> <name> <size>...');
  process.exit(2);
}
const { module } = await runnerImport(fileURLToPath(new URL('./desktop_icons.ts', import.meta.url)), {
  configFile: false,
  logLevel: 'error',
});
const mark_svg = readFileSync(new URL('../src/assets/mark.svg', import.meta.url), 'utf8');
module.write_desktop_icons(out, name, sizes.map(Number), mark_svg);
