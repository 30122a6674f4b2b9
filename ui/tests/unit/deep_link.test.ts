import { describe, expect, it } from 'vitest';
import { parse_deep_link } from '../../src/state/deep_link';

const cases: Array<{ name: string; link: string; kind: string; id?: string }> = [
  { name: 'install link', link: 'quenvar://install?modpackId=example', kind: 'install', id: 'example' },
  { name: 'scheme in capitals', link: 'QUENVAR://install?modpackId=42', kind: 'install', id: '42' },
  { name: 'action written as a path', link: 'quenvar:install?modpackId=abc', kind: 'install', id: 'abc' },
  { name: 'trailing slash', link: 'quenvar://install/?modpackId=abc', kind: 'install', id: 'abc' },
  { name: 'markup in the id stays a text', link: 'quenvar://install?modpackId=%3Cimg%20src%3Dx%3E', kind: 'install', id: '<img src=x>' },
  { name: 'install without an id', link: 'quenvar://install', kind: 'unknown' },
  { name: 'blank id', link: 'quenvar://install?modpackId=%20%20', kind: 'unknown' },
  { name: 'open link', link: 'quenvar://open', kind: 'open' },
  { name: 'bare scheme', link: 'quenvar://', kind: 'open' },
  { name: 'other scheme', link: 'https://example.invalid/install?modpackId=1', kind: 'unknown' },
  { name: 'unknown action', link: 'quenvar://delete?modpackId=1', kind: 'unknown' },
  { name: 'not an address', link: 'install me', kind: 'unknown' },
];

describe('deep links', () => {
  for (const c of cases) {
    it(c.name, () => {
      const link = parse_deep_link(c.link);
      expect(link.kind).toBe(c.kind);
      expect(link.raw).toBe(c.link);
      if (c.id !== undefined) expect(link.kind === 'install' && link.modpack_id).toBe(c.id);
    });
  }
});
