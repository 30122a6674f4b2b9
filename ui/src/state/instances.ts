// How instances and their groups are shown.
import type { AppConfig, Instance, InstallState, Modpack } from '../bridge/commands';

// The instance the play button starts: the selected one, else the first.
export function selected_instance(config: AppConfig | null): Instance | null {
  if (!config || config.instances.length === 0) return null;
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
