// Adds the display font under a fixed name to the build output; it comes from Debian's
// fonts-quicksand package. (The page's pictures are files in public/, copied as they are.)
import { existsSync, readFileSync } from 'node:fs';
import type { Plugin } from 'vite';

const DISPLAY_FONT = '/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf';

// Output paths of the files this plugin adds.
export const FIXED_NAMES = ['assets/avantgarde.ttf'];

export function fixed_assets(): Plugin {
  return {
    name: 'quenvar-fixed-assets',
    apply: 'build',
    generateBundle() {
      if (!existsSync(DISPLAY_FONT)) {
        this.error(`${DISPLAY_FONT} is missing: install the Debian package fonts-quicksand`);
      }
      this.emitFile({ type: 'asset', fileName: 'assets/avantgarde.ttf', source: readFileSync(DISPLAY_FONT) });
    },
  };
}
