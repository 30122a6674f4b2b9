import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { launcher_api_default, service_settings } from '../../build/service_settings';
import { catalogue_addresses } from '../../src/state/catalogue_source';

describe('catalogue addresses', () => {
  // Each row: the web API base, whether the build allows the development server, the addresses asked.
  const rows: Array<[string, string, boolean, string[]]> = [
    ['a base ending in /api has it once', 'https://api.quenvar.invalid/api', false, ['https://api.quenvar.invalid/api/modpacks']],
    ['a bare host gets /api', 'https://api.quenvar.invalid', false, ['https://api.quenvar.invalid/api/modpacks']],
    ['trailing slashes are dropped', 'https://api.quenvar.invalid/api//', false, ['https://api.quenvar.invalid/api/modpacks']],
    ['a development build asks the local server second', 'https://api.quenvar.invalid/api', true,
      ['https://api.quenvar.invalid/api/modpacks', 'http://localhost:4000/api/modpacks']],
    ['an empty base is not asked', ' ', false, []],
  ];
  for (const [name, base, dev, expected] of rows) {
    it(name, () => expect(catalogue_addresses(base, dev)).toEqual(expected));
  }
});

describe('build settings shared with the backend', () => {
  it("takes the web API from the backend's own default", () => {
    const header = readFileSync(new URL('../../../vornic-core/service_endpoints.h', import.meta.url), 'utf8');
    const settings = service_settings({});
    expect(header).toContain(`launcher_api = "${settings.launcher_api}"`);
    expect(settings.launcher_api).toMatch(/^https:\/\//);
  });

  it('refuses a header without the default rather than guess', () => {
    expect(() => launcher_api_default('struct ServiceEndpoints {};')).toThrow(/launcher_api/);
  });

  const flags: Array<[string | undefined, boolean]> = [[undefined, false], ['0', false], ['OFF', false], ['1', true], ['ON', true], ['on', true]];
  for (const [value, dev] of flags) {
    it(`QUENVAR_DEV_API_SERVER=${value}: development server ${dev ? 'asked' : 'not asked'}`, () => {
      expect(service_settings({ QUENVAR_DEV_API_SERVER: value }).dev_api_server).toBe(dev);
    });
  }
});
