// The launcher's icons for the desktop, laid out as `cmake --install` puts them under share/icons:
// the drawn icon as a PNG in each hicolor size, and a scalable one made of the page's own mark.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_icon, ICON_LAYOUT } from './images.ts';
import { encode_png } from './png.ts';

// The scalable icon: the same layout as the PNGs, with the shapes of the page's mark.svg.
export function icon_svg(mark_svg: string): string {
  const inner = /<svg[^>]*>([\s\S]*)<\/svg>/.exec(mark_svg);
  if (!inner) throw new Error('mark.svg has no <svg> element');
  const { tile: t, mark: m, stripe, ground, bands } = ICON_LAYOUT;
  const rgb = (c: readonly number[]) => `rgb(${c.join(',')})`;
  const width = (t.x1 - t.x0) / bands.length;
  const stripes = bands
    .map((c, i) => `<rect x="${t.x0 + i * width}" y="${stripe.y0}" width="${width}" height="${stripe.y1 - stripe.y0}" fill="${rgb(c)}"/>`)
    .join('');
  const tile = `x="${t.x0}" y="${t.y0}" width="${t.x1 - t.x0}" height="${t.y1 - t.y0}" rx="${t.radius}"`;
  return (
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512" width="512" height="512">' +
    '<defs><linearGradient id="ground" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="0" y2="512">' +
    `<stop offset="0" stop-color="${rgb(ground.top)}"/><stop offset="1" stop-color="${rgb(ground.bottom)}"/>` +
    `</linearGradient><clipPath id="tile"><rect ${tile}/></clipPath></defs>` +
    `<rect ${tile} fill="url(#ground)"/>` +
    `<g transform="translate(${m.ox} ${m.oy}) scale(${m.scale})">${inner[1]}</g>` +
    `<g clip-path="url(#tile)">${stripes}</g></svg>\n`
  );
}

// Writes <out>/hicolor/<size>x<size>/apps/<name>.png for each size and
// <out>/hicolor/scalable/apps/<name>.svg.
export function write_desktop_icons(out: string, name: string, sizes: number[], mark_svg: string): void {
  for (const size of sizes) {
    const dir = join(out, 'hicolor', `${size}x${size}`, 'apps');
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, `${name}.png`), encode_png(desktop_icon(size)));
  }
  const dir = join(out, 'hicolor', 'scalable', 'apps');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, `${name}.svg`), icon_svg(mark_svg));
}
