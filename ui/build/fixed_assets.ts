// Adds the files that keep fixed names in the build output: the drawn pictures and the display
// font, which comes from Debian's fonts-quicksand package.
import { existsSync, readFileSync } from 'node:fs';
import type { Plugin } from 'vite';
import { draw_images } from './images.ts';

const DISPLAY_FONT = '/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf';

// Output paths of the files this plugin adds.
export const FIXED_NAMES = ['assets/avantgarde.ttf', 'assets/mark.png', 'assets/artwork.png', 'compat/prism.png', 'compat/pcl2.png'];

export function fixed_assets(): Plugin {
  return {
    name: 'quenvar-fixed-assets',
    apply: 'build',
    generateBundle() {
      if (!existsSync(DISPLAY_FONT)) {
        this.error(`${DISPLAY_FONT} is missing: install the Debian package fonts-quicksand`);
      }
      this.emitFile({ type: 'asset', fileName: 'assets/avantgarde.ttf', source: readFileSync(DISPLAY_FONT) });
      for (const [fileName, source] of draw_images()) this.emitFile({ type: 'asset', fileName, source });
    },
  };
}
