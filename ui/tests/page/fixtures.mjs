// The launcher as the page sees it in most cases: three instances in three groups, two accounts
// (one with a token the page must never show), a catalogue, news and a DLC list.
export const SECRET = 'SECRET-TOKEN-7f3a';

const instance = (id, name, modpack_id, extra = {}) => ({
  id, name, version: '1.0.0', game_version: '1.20.1', instance_name: `inst-${id}`, modpack_id,
  install_state: 'installed', install_progress: null, target_version: null, last_error: null, partial_failure: null, ...extra,
});

export function base_config(launcher = {}) {
  return {
    paths: { root_dir: '/opt/quenvar', modpacks_dir: '/opt/quenvar/.modpacks', user_data_dir: '/opt/quenvar/user-data', config_file: '/opt/quenvar/config.json' },
    launcher: {
      auto_check_update: false, show_announcements_on_startup: false, dark_mode: true, animations_enabled: true,
      skin: 'default', test_codes: [], pcl2_root_dir: '', prism_root_dir: '', modpack_update_strategy: 'balanced', ...launcher,
    },
    java: { jvm_path: '/usr/lib/jvm/java-17/bin/java', max_memory_mb: 4096, auto_memory: false, java_args: '-XX:+UseG1GC' },
    accounts: [
      { id: 'acc-1', username: 'Steve', avatar: null, account_type: 'official', uuid: 'uuid-1', access_token: SECRET },
      { id: 'acc-2', username: '小明', avatar: null, account_type: 'offline', uuid: 'uuid-2', access_token: null },
    ],
    instances: [
      instance(1, '空岛生存', 'pack-sky', {
        version: '2.0.1', instance_name: 'skyblock', last_error: '2 个文件下载失败，需要补齐',
        partial_failure: { failure_count: 2, record_path: '/opt/quenvar/.modpacks/sky/skyblock/.quenvar-download-failures.json', updated_at: 1700000000 },
      }),
      instance(2, '原版 1.21', 'pcl2', { game_version: '1.21', version: '', instance_name: '原版 1.21' }),
      instance(3, 'Prism 整合', 'prism', { install_state: 'update_available', instance_name: 'Prism 整合' }),
    ],
    modpacks: [
      { id: 'pack-sky', name: '空岛', icon: '' },
      { id: 'pcl2', name: 'PCL2', icon: 'compat:pcl2' },
      { id: 'prism', name: 'Prism Launcher', icon: 'compat:prism' },
    ],
    selected_instance_id: 1,
    selected_modpack_id: 'pack-sky',
    selected_account: { id: 'acc-1', type: 'official' },
  };
}

export const CATALOGUE = {
  modpacks: [
    {
      id: 'pack-sky', name: '空岛生存', author: '方块工坊', description: '在一座小岛上从零开始。',
      versions: [
        { id: 'v2', label: '2.0.1', game_version: '1.20.1', download_url: 'https://cdn.quenvar.invalid/sky-2.0.1.zip', archive_type: 'zip', sha256: 'a'.repeat(64) },
        { id: 'v1', label: '1.0.0', game_version: '1.19.2', download_url: 'https://cdn.quenvar.invalid/sky-1.0.0.zip', archive_type: 'zip' },
      ],
    },
    { id: 'pack-tech', name: '科技时代', description: '机器与自动化。', versions: [{ id: 't1', label: '0.9', game_version: '1.20.1', download_url: 'https://cdn.quenvar.invalid/tech.mrpack', archive_type: 'mrpack' }] },
  ],
};

export function base_responses() {
  const config = base_config();
  return {
    'plugin:app|version': { value: '0.0.8' },
    'plugin:deep-link|get_current': { value: null },
    get_local_modpacks_command: { value: { modpacks: config.modpacks } },
    fetch_announcements: { value: { announcements: [{ title: '0.0.8 版本发布', content: '新增整合包市场。\n修复若干问题。', date: '2025-03-01' }] } },
    fetch_version_info: { value: { launcher: { version: '0.0.8', latest_version: '0.0.8', changelog: '初始版本发布' }, modpacks: {} } },
    check_launcher_update: { value: { current_version: '0.0.8', latest_version: '0.0.8', has_update: false, download_url: null, changelog: null, sha256: null, file_size: null, date: null } },
    fetch_remote_json: { value: CATALOGUE },
    get_instance_path: { value: '/opt/quenvar/.modpacks/空岛/skyblock' },
    get_instance_download_failures_command: {
      value: {
        failures: [
          { path: 'mods/jei.jar', file_name: 'jei.jar', downloads: ['https://cdn.quenvar.invalid/jei.jar'], sha512: null, size: 100, error: 'HTTP 404' },
          { path: 'mods/create.jar', file_name: 'create.jar', downloads: [], sha512: null, size: null, error: null },
        ],
      },
    },
    list_instance_dlcs_command: {
      value: [
        { id: 'shaders', name: '光影包', version: '1.1', installed_version: '1.0', description: '更好的光影。', author: null, download_url: 'https://cdn.quenvar.invalid/s.zip', sha256: null, enabled: true, state: 'update_available', last_error: null },
        { id: 'music', name: '音乐包', version: '2.0', installed_version: null, description: null, author: '作者', download_url: 'https://cdn.quenvar.invalid/m.zip', sha256: null, enabled: false, state: 'not_installed', last_error: null },
      ],
    },
    get_java_versions: { value: { versions: [{ path: '/usr/lib/jvm/java-17/bin/java', version: '17.0.9', name: 'OpenJDK 17', major: 17, valid: true }] } },
  };
}

export function scenario(options = {}) {
  return {
    config: options.config ?? base_config(options.launcher),
    responses: { ...base_responses(), ...(options.responses ?? {}) },
    hold: options.hold ?? [],
    skin_before_load: options.skin_before_load,
  };
}
