import { describe, expect, it } from 'vitest';
import { download_args, parse_catalogue } from '../../src/state/catalogue';
import { group_icon_src, group_instances } from '../../src/state/instances';

describe('catalogue', () => {
  const shapes: Array<[string, unknown, string[]]> = [
    ['a bare list', [{ id: 'a' }, { id: 'b' }], ['a', 'b']],
    ['a "modpacks" list', { modpacks: [{ id: 'a' }] }, ['a']],
    ['a "data" list', { data: [{ modpackId: 'x' }] }, ['x']],
    ['numeric ids become texts', [{ id: 12 }], ['12']],
    ['entries without an id are skipped', [{ name: 'nameless' }, null, 'text', { id: '  ' }, { id: 'ok' }], ['ok']],
    ['anything else is empty', { items: [{ id: 'a' }] }, []],
  ];
  for (const [name, doc, ids] of shapes) {
    it(`reads ${name}`, () => {
      expect(parse_catalogue(doc).map((e) => e.id)).toEqual(ids);
    });
  }

  it('builds download_modpack arguments from either spelling of a version', () => {
    const [entry] = parse_catalogue([
      {
        id: 'pack', name: '空岛生存',
        versions: [{ versionId: 'v2', versionLabel: '2.0', gameVersion: '1.20.1', downloadUrl: 'https://cdn.invalid/p.zip',
          archiveType: 'mrpack', sha256: 'ab', curseforge_mod_id: 5, curseforgeFileId: -1 }],
      },
    ]);
    const args = download_args(entry, entry.versions[0], { instance_name: '  我的空岛 ', update_existing: false, update_strategy: 'overwrite' });
    expect(args).toMatchObject({
      modpackId: 'pack', modpackName: '空岛生存', versionId: 'v2', versionLabel: '2.0', instanceName: '我的空岛',
      downloadUrl: 'https://cdn.invalid/p.zip', archiveType: 'mrpack', sha256: 'ab', gameVersion: '1.20.1',
      curseforgeModId: 5, curseforgeFileId: null, updateExisting: false, updateStrategy: null,
    });
    const update = download_args(entry, entry.versions[0], { instance_name: 'x', update_existing: true, update_strategy: 'conservative' });
    expect(update).toMatchObject({ updateExisting: true, updateStrategy: 'conservative' });
  });
});

describe('instance groups', () => {
  const icons: Array<[string, string | null, string | null]> = [
    ['PCL2 group', 'compat:pcl2', '/compat/pcl2.png'],
    ['Prism group', 'compat:prism', '/compat/prism.png'],
    ['https picture', 'https://img.invalid/a.png', 'https://img.invalid/a.png'],
    ['inline picture', 'data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
    ['plain http is not loaded', 'http://img.invalid/a.png', null],
    ['script address', 'javascript:alert(1)', null],
    ['empty icon', '', null],
    ['no icon', null, null],
  ];
  for (const [name, icon, src] of icons) {
    it(`icon: ${name}`, () => expect(group_icon_src(icon)).toBe(src));
  }

  it('keeps instances of an unlisted group visible in a group of their own', () => {
    const inst = (id: number, modpack_id: string) => ({
      id, name: `n${id}`, version: '', game_version: '', instance_name: `f${id}`, modpack_id, install_state: 'installed' as const,
      install_progress: null, target_version: null, last_error: null, partial_failure: null,
    });
    const grouped = group_instances([{ id: 'pcl2', name: 'PCL2', icon: 'compat:pcl2' }, { id: 'empty', name: 'E', icon: '' }], [inst(1, 'pcl2'), inst(2, 'local:x')]);
    expect(grouped.map((g) => [g.group.id, g.instances.map((i) => i.id)])).toEqual([['pcl2', [1]], ['local:x', [2]]]);
  });
});
