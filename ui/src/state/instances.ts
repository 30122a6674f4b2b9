// How instances and their groups are shown.
import type { AppConfig, Instance, InstallState, Modpack } from '../bridge/commands';

// The instance the play button starts: the selected one, else the first. Only read settings can
// say there is none: the caller shows settings still loading as such.
export function selected_instance(config: AppConfig): Instance | null {
  if (config.instances.length === 0) return null;
  return config.instances.find((i) => i.id === config.selected_instance_id) ?? config.instances[0];
}

// Group icons: the two other launchers have pictures of our own; remote icons must be https (or
// inline data) to load under the page's policy; anything else shows the group's initial.
export function group_icon_src(icon: string | null | undefined): string | null {
  const value = (icon ?? '').trim();
  if (value === 'compat:pcl2') return '/compat/pcl2.png';
  if (value === 'compat:prism') return '/compat/prism.png';
  if (/^https:\/\//i.test(value)) return value;
  if (/^data:image\/(png|jpeg|gif|webp);/i.test(value)) return value;
  return null;
}

// The groups the launcher makes itself keep their folders' names ("_manual" for link installs,
// listed as the folder's group "local:_manual"; "manual" for ZIP imports without a group, whose
// instances the folder scan files under "local:manual"), and are shown by what they hold.
const OWN_GROUP_LABELS: Record<string, string> = {
  'local:_manual': '链接安装',
  manual: '手动导入',
  'local:manual': '手动导入',
};

export function group_label(group: Modpack): string {
  return OWN_GROUP_LABELS[group.id] ?? group.name;
}

export interface InstanceGroup {
  group: Modpack;
  instances: Instance[];
}

// Groups in their listed order, each with its instances; instances of an unlisted group get a
// group of their own so none is hidden.
export function group_instances(groups: Modpack[], instances: Instance[]): InstanceGroup[] {
  const result: InstanceGroup[] = groups.map((group) => ({ group, instances: [] }));
  for (const instance of instances) {
    let entry = result.find((g) => g.group.id === instance.modpack_id);
    if (!entry) {
      entry = { group: { id: instance.modpack_id, name: instance.name || instance.modpack_id, icon: '' }, instances: [] };
      result.push(entry);
    }
    entry.instances.push(instance);
  }
  return result.filter((g) => g.instances.length > 0);
}

const STATE_LABELS: Record<InstallState, string> = {
  not_installed: '未安装',
  installing: '安装中',
  installed: '已安装',
  update_available: '有更新',
  error: '异常',
};

// An instance's own name is its folder name; `name` may be its group's (every link install's is
// the link group's), so it is shown only when the folder name is blank.
export function instance_title(instance: Instance): string {
  return instance.instance_name.trim() || instance.name;
}

export function install_state_label(state: string): string {
  return STATE_LABELS[state as InstallState] ?? state;
}

export function failure_count(instance: Instance): number {
  return instance.partial_failure?.failure_count ?? 0;
}

// What the play bar says of the chosen instance while no launch runs: READY for one that can
// start, else its flag.
export function play_bar_state(instance: Instance): string {
  return instance.install_state === 'installed' || instance.install_state === 'update_available' ? 'READY' : install_state_label(instance.install_state);
}

// The backend flags an instance folder with one of these when it holds no version document the
// launch could start (what a pack of mods and settings alone leaves).
const NO_GAME_VERSION_FLAGS = ['缺少 libraries 和 versions 文件，可能下载未完成', '缺少 libraries 中的 JAR 文件，下载可能中断'];

export function lacks_game_version(instance: Instance): boolean {
  return instance.install_state === 'error' && NO_GAME_VERSION_FLAGS.includes(instance.last_error ?? '');
}

// The instance an install made in `install_path` (store / group folder / instance folder). One
// folder name may stand in several groups: the one in the install's group wins, or in the group
// the folder scan names after the group's folder ("local:" and its name).
export function installed_instance(instances: Instance[], install_path: string, group: string): Instance | null {
  const parts = install_path.split(/[\\/]/).filter((p) => p !== '');
  const folder = parts[parts.length - 1] ?? '';
  const group_folder = parts[parts.length - 2] ?? '';
  const named = instances.filter((i) => i.instance_name === folder);
  return named.find((i) => i.modpack_id === group || i.modpack_id === `local:${group_folder}`) ?? (named.length === 1 ? named[0] : null);
}

const ACCOUNT_KINDS: Record<string, string> = { official: '正版', offline: '离线', thirdparty: '第三方' };

export function account_kind_label(kind: string): string {
  return ACCOUNT_KINDS[kind] ?? kind;
}

export function format_bytes(n: number | null | undefined): string {
  if (n === null || n === undefined || !Number.isFinite(n)) return '?';
  const units = ['B', 'KB', 'MB', 'GB'];
  let v = n;
  let u = 0;
  while (v >= 1024 && u < units.length - 1) {
    v /= 1024;
    u++;
  }
  return `${u === 0 ? v : v.toFixed(1)} ${units[u]}`;
}
