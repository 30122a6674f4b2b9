import { describe, expect, it } from 'vitest';
import type { AppConfig } from '../../src/bridge/commands';
import { save_config_change } from '../../src/state/config_save';
import { apply_fields, changed_fields, form_from_config, memory_error } from '../../src/state/settings_form';

function config(): AppConfig {
  return {
    launcher: {
      auto_check_update: true, show_announcements_on_startup: true, dark_mode: true, animations_enabled: true,
      skin: 'default', test_codes: [{ id: 't', code: 'c' }], pcl2_root_dir: '', prism_root_dir: '',
      modpack_update_strategy: 'balanced',
    },
    java: { jvm_path: '/usr/bin/java', max_memory_mb: 4096, auto_memory: false, java_args: '-XX:+UseG1GC' },
    accounts: [{ id: 'a1', username: 'Steve', avatar: null, account_type: 'official', uuid: 'u', access_token: '***' }],
    instances: [],
    modpacks: [],
    selected_instance_id: null,
    selected_modpack_id: '',
    selected_account: { id: null, type: 'official' },
  };
}

// A configuration file the test can change behind the screen's back.
function disk(initial: AppConfig) {
  const log: string[] = [];
  let stored = structuredClone(initial);
  return {
    log,
    set: (change: (c: AppConfig) => void) => change(stored),
    get stored() {
      return stored;
    },
    io: {
      read: async () => (log.push('read'), structuredClone(stored)),
      write: async (c: AppConfig) => {
        log.push('write');
        stored = structuredClone(c);
      },
    },
  };
}

describe('settings save', () => {
  it('re-reads before writing and keeps a change made since the screen loaded', async () => {
    const d = disk(config());
    const initial = form_from_config(d.stored);
    d.set((c) => {
      c.launcher.prism_root_dir = '/背景/prism';
      c.selected_instance_id = 5;
      c.accounts.push({ id: 'a2', username: 'Alex', avatar: null, account_type: 'offline', uuid: null });
    });
    const edited = { ...initial, pcl2_root_dir: '/home/me/PCL', max_memory_mb: '8192' };
    await save_config_change(d.io, (fresh) => apply_fields(fresh, changed_fields(initial, edited)));
    expect(d.log).toEqual(['read', 'write']);
    expect(d.stored.launcher.prism_root_dir).toBe('/背景/prism');
    expect(d.stored.selected_instance_id).toBe(5);
    expect(d.stored.accounts.map((a) => a.id)).toEqual(['a1', 'a2']);
    expect(d.stored.launcher.pcl2_root_dir).toBe('/home/me/PCL');
    expect(d.stored.java.max_memory_mb).toBe(8192);
  });

  it('does not write back an untouched field over a newer value', async () => {
    const d = disk(config());
    const initial = form_from_config(d.stored);
    d.set((c) => {
      c.java.java_args = '-Xss2m';
    });
    await save_config_change(d.io, (fresh) => apply_fields(fresh, changed_fields(initial, { ...initial, skin: 'lone-trail' })));
    expect(d.stored.java.java_args).toBe('-Xss2m');
    expect(d.stored.launcher.skin).toBe('lone-trail');
  });

  it('keeps what the form does not edit (tokens as the backend sent them, test codes)', async () => {
    const d = disk(config());
    const initial = form_from_config(d.stored);
    await save_config_change(d.io, (fresh) => apply_fields(fresh, changed_fields(initial, { ...initial, auto_memory: true })));
    expect(d.stored.accounts[0].access_token).toBe('***');
    expect(d.stored.launcher.test_codes).toEqual([{ id: 't', code: 'c' }]);
    expect(d.stored.java.auto_memory).toBe(true);
  });

  it('writes nothing when the read fails', async () => {
    const d = disk(config());
    const io = { ...d.io, read: () => Promise.reject('读取配置文件失败: denied') };
    await expect(save_config_change(io, (c) => c)).rejects.toBe('读取配置文件失败: denied');
    expect(d.log).toEqual([]);
  });

  const memory: Array<[string, string, boolean]> = [
    ['plain number', '4096', true],
    ['zero', '0', true],
    ['largest u32', '4294967295', true],
    ['past u32', '4294967296', false],
    ['fraction', '4096.5', false],
    ['negative', '-1', false],
    ['empty', '', false],
    ['blanks around', ' 2048 ', true],
  ];
  for (const [name, text, ok] of memory) {
    it(`memory field: ${name}`, () => {
      expect(memory_error(text) === null).toBe(ok);
    });
  }
});
