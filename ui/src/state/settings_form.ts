// The settings screen edits a flat form; a save applies only the fields the user changed to the
// freshly read configuration.
import type { AppConfig } from '../bridge/commands';

export interface SettingsForm {
  skin: string;
  modpack_update_strategy: string;
  pcl2_root_dir: string;
  prism_root_dir: string;
  auto_check_update: boolean;
  show_announcements_on_startup: boolean;
  jvm_path: string;
  max_memory_mb: string;
  auto_memory: boolean;
  java_args: string;
}

const LAUNCHER_KEYS = [
  'skin', 'modpack_update_strategy', 'pcl2_root_dir', 'prism_root_dir', 'auto_check_update',
  'show_announcements_on_startup',
] as const;
const JAVA_KEYS = ['jvm_path', 'auto_memory', 'java_args'] as const;

export function form_from_config(c: AppConfig): SettingsForm {
  return {
    skin: c.launcher.skin,
    modpack_update_strategy: c.launcher.modpack_update_strategy,
    pcl2_root_dir: c.launcher.pcl2_root_dir,
    prism_root_dir: c.launcher.prism_root_dir,
    auto_check_update: c.launcher.auto_check_update,
    show_announcements_on_startup: c.launcher.show_announcements_on_startup,
    jvm_path: c.java.jvm_path,
    max_memory_mb: String(c.java.max_memory_mb),
    auto_memory: c.java.auto_memory,
    java_args: c.java.java_args,
  };
}

export function changed_fields(initial: SettingsForm, edited: SettingsForm): Partial<SettingsForm> {
  const changed: Partial<SettingsForm> = {};
  for (const key of Object.keys(edited) as Array<keyof SettingsForm>) {
    if (edited[key] !== initial[key]) (changed as Record<string, unknown>)[key] = edited[key];
  }
  return changed;
}

// The memory field must hold a whole number of MiB that the configuration can store.
export function memory_error(text: string): string | null {
  const t = text.trim();
  if (!/^\d+$/.test(t) || Number(t) > 4294967295) return '内存大小必须是 0 到 4294967295 之间的整数 (MB)';
  return null;
}

export function apply_fields(config: AppConfig, fields: Partial<SettingsForm>): AppConfig {
  const launcher = { ...config.launcher };
  const java = { ...config.java };
  for (const key of LAUNCHER_KEYS) {
    if (key in fields) (launcher as Record<string, unknown>)[key] = fields[key];
  }
  for (const key of JAVA_KEYS) {
    if (key in fields) (java as Record<string, unknown>)[key] = fields[key];
  }
  if (fields.max_memory_mb !== undefined) java.max_memory_mb = Number(fields.max_memory_mb.trim());
  return { ...config, launcher, java };
}
