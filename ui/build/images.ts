// The launcher's own pictures, drawn at build time from a few shapes (signed distances give
// smooth edges), so no picture file is kept in the repository.
import { encode_png, type Raster } from './png.ts';

type Rgba = [number, number, number, number];
// A shape answers the signed distance in pixels from (x, y) to its edge: negative inside.
type Shape = (x: number, y: number) => number;

const circle = (cx: number, cy: number, r: number): Shape => (x, y) => Math.hypot(x - cx, y - cy) - r;
const ring = (cx: number, cy: number, outer: number, inner: number): Shape => (x, y) => {
  const d = Math.hypot(x - cx, y - cy);
  return Math.max(d - outer, inner - d);
};
const segment = (ax: number, ay: number, bx: number, by: number, half: number): Shape => (x, y) => {
  const px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  const t = Math.max(0, Math.min(1, (px * dx + py * dy) / (dx * dx + dy * dy)));
  return Math.hypot(px - t * dx, py - t * dy) - half;
};
const box = (x0: number, y0: number, x1: number, y1: number, radius = 0): Shape => (x, y) => {
  const cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  const qx = Math.abs(x - cx) - (x1 - x0) / 2 + radius;
  const qy = Math.abs(y - cy) - (y1 - y0) / 2 + radius;
  return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - radius;
};
// A convex polygon with its corners in clockwise order (screen coordinates).
const polygon = (pts: Array<[number, number]>): Shape => (x, y) => {
  let d = -Infinity;
  for (let i = 0; i < pts.length; i++) {
    const [ax, ay] = pts[i];
    const [bx, by] = pts[(i + 1) % pts.length];
    const nx = by - ay, ny = ax - bx;
    const len = Math.hypot(nx, ny);
    d = Math.max(d, ((x - ax) * nx + (y - ay) * ny) / len);
  }
  return d;
};
const union = (...shapes: Shape[]): Shape => (x, y) => Math.min(...shapes.map((s) => s(x, y)));

function raster(width: number, height: number, channels: 3 | 4, paint: (x: number, y: number) => Rgba): Raster {
  const pixels = new Uint8Array(width * height * channels);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const c = paint(x + 0.5, y + 0.5);
      const at = (y * width + x) * channels;
      for (let k = 0; k < channels; k++) pixels[at + k] = Math.round(Math.max(0, Math.min(255, c[k])));
    }
  }
  return { width, height, channels, pixels };
}

const coverage = (d: number) => Math.max(0, Math.min(1, 0.5 - d));

// Paints layers back to front: each layer is a shape and its colour (alpha 0..255).
function layered(layers: Array<[Shape, Rgba]>, ground: Rgba): (x: number, y: number) => Rgba {
  return (x, y) => {
    let [r, g, b, a] = [ground[0], ground[1], ground[2], ground[3] / 255];
    for (const [shape, colour] of layers) {
      const k = coverage(shape(x, y)) * (colour[3] / 255);
      if (k <= 0) continue;
      const outA = k + a * (1 - k);
      r = (colour[0] * k + r * a * (1 - k)) / outA;
      g = (colour[1] * k + g * a * (1 - k)) / outA;
      b = (colour[2] * k + b * a * (1 - k)) / outA;
      a = outA;
    }
    return [r, g, b, a * 255];
  };
}

// The launcher's mark: a ring with a tail, scaled to a square of `size`.
function mark_shape(size: number, ox = 0, oy = 0): Shape {
  const s = size / 512;
  return union(
    ring(ox + 256 * s, oy + 236 * s, 180 * s, 112 * s),
    segment(ox + 318 * s, oy + 300 * s, ox + 430 * s, oy + 440 * s, 34 * s),
    circle(ox + 256 * s, oy + 236 * s, 40 * s),
  );
}

const WHITE: Rgba = [255, 255, 255, 255];
const CLEAR: Rgba = [0, 0, 0, 0];

function mark(): Raster {
  return raster(512, 512, 4, layered([[mark_shape(512), WHITE]], CLEAR));
}

// A dark banner: the mark, large and faint, over a vertical gradient, with the three-band stripe.
function artwork(): Raster {
  const w = 1280, h = 720;
  const faint = mark_shape(620, 700, 40);
  const bands: Array<[Shape, Rgba]> = [
    [box(0, 660, w / 3, 668), [154, 45, 40, 255]],
    [box(w / 3, 660, (2 * w) / 3, 668), [235, 169, 59, 255]],
    [box((2 * w) / 3, 660, w, 668), [135, 194, 176, 255]],
  ];
  return raster(w, h, 3, (x, y) => {
    const t = y / h;
    const ground: Rgba = [17 + 12 * t, 17 + 12 * t, 19 + 12 * t, 255];
    return layered([[faint, [255, 255, 255, 18]], ...bands], ground)(x, y);
  });
}

// The group icon of the other launcher whose instances sit in "instances" folders: a prism.
function prism_icon(): Raster {
  const top: Array<[number, number]> = [[128, 28], [226, 92], [128, 140], [30, 92]];
  const left: Array<[number, number]> = [[30, 92], [128, 140], [128, 232], [30, 176]];
  const right: Array<[number, number]> = [[128, 140], [226, 92], [226, 176], [128, 232]];
  return raster(256, 256, 4, layered([
    [polygon(top), [120, 200, 160, 255]],
    [polygon(left), [60, 130, 170, 255]],
    [polygon(right), [90, 90, 160, 255]],
  ], CLEAR));
}

// The group icon of the other launcher whose instances sit in "versions" folders: four blocks.
function pcl_icon(): Raster {
  return raster(256, 256, 4, layered([
    [box(16, 16, 240, 240, 40), [32, 70, 120, 255]],
    [box(56, 56, 124, 124, 10), [120, 190, 240, 255]],
    [box(132, 56, 200, 124, 10), [240, 240, 240, 255]],
    [box(56, 132, 124, 200, 10), [240, 240, 240, 255]],
    [box(132, 132, 200, 200, 10), [120, 190, 240, 255]],
  ], CLEAR));
}

// Output path (as served) and the PNG bytes of every drawn picture.
export function draw_images(): Array<[string, Buffer]> {
  return [
    ['assets/mark.png', encode_png(mark())],
    ['assets/artwork.png', encode_png(artwork())],
    ['compat/prism.png', encode_png(prism_icon())],
    ['compat/pcl2.png', encode_png(pcl_icon())],
  ];
}
