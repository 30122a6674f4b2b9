// The launcher's commands and events as this page uses them: argument objects (camelCase keys)
// and the JSON results and payloads the backend answers.

export type InstallState = 'not_installed' | 'installing' | 'installed' | 'update_available' | 'error';

export interface PartialFailure {
  failure_count: number;
  record_path: string | null;
  updated_at: number | null;
}

export interface Instance {
  id: number;
  name: string;
  version: string;
  game_version: string;
  instance_name: string;
  modpack_id: string;
  install_state: InstallState;
  install_progress: number | null;
  target_version: string | null;
  last_error: string | null;
  partial_failure: PartialFailure | null;
}

export interface Modpack {
  id: string;
  name: string;
  icon: string;
}

// The page never reads the token; the record keeps whatever the backend sent so a save returns it.
export interface Account {
  id: string;
  username: string;
  avatar: string | null;
  account_type: string;
  uuid: string | null;
  access_token?: string | null;
}

export interface LauncherSettings {
  auto_check_update: boolean;
  show_announcements_on_startup: boolean;
  dark_mode: boolean;
  animations_enabled: boolean;
  skin: string;
  test_codes: Array<{ id: string; code: string }>;
  pcl2_root_dir: string;
  prism_root_dir: string;
  modpack_update_strategy: string;
}

export interface JavaConfig {
  jvm_path: string;
  max_memory_mb: number;
  auto_memory: boolean;
  java_args: string;
}

export interface AppConfig {
  paths?: Record<string, string>;
  launcher: LauncherSettings;
  java: JavaConfig;
  accounts: Account[];
  instances: Instance[];
  modpacks: Modpack[];
  selected_instance_id: number | null;
  selected_modpack_id: string;
  selected_account: { id: string | null; type: string };
}

export interface FailureEntry {
  path: string;
  file_name: string;
  downloads: string[];
  sha512: string | null;
  size: number | null;
  error: string | null;
}

export interface FailureRecord {
  failures?: FailureEntry[];
  [key: string]: unknown;
}

export interface DownloadModpackResult {
  success: boolean;
  instance_name: string;
  version: string;
  game_version: string | null;
  install_path: string;
  source_url: string;
  extracted_files: number;
  partial_failures?: FailureEntry[];
  failure_record_path?: string;
}

export interface DlcItem {
  id: string;
  name: string;
  version: string;
  installed_version: string | null;
  description: string | null;
  author: string | null;
  download_url: string;
  sha256: string | null;
  enabled: boolean;
  state: 'installed' | 'update_available' | 'not_installed' | 'disabled';
  last_error: string | null;
}

export interface JavaVersion {
  path: string;
  version: string;
  name?: string;
  major: number | null;
  valid: boolean;
}

export interface LauncherUpdateInfo {
  current_version: string;
  latest_version: string;
  has_update: boolean;
  download_url: unknown;
  changelog: unknown;
  sha256: unknown;
  file_size: unknown;
  date: unknown;
}

export interface SignInResult {
  success: boolean;
  username: string;
  account_type: string;
  account_id: string;
  message: string;
  uuid?: string;
}

type InstanceArgs = { instanceId: number };
type DlcArgs = InstanceArgs & { dlcId: string; downloadUrl: string; sha256?: string | null };
type Optional<T> = T | null | undefined;

export interface DownloadModpackArgs {
  modpackId: string;
  modpackName?: Optional<string>;
  versionId: string;
  versionLabel: string;
  instanceName: string;
  coreDownloadUrl?: Optional<string>;
  coreArchiveType?: Optional<string>;
  downloadUrl: string;
  archiveType: string;
  sha256?: Optional<string>;
  gameVersion?: Optional<string>;
  curseforgeModId?: Optional<number>;
  curseforgeFileId?: Optional<number>;
  curseforgeProjectSlug?: Optional<string>;
  updateExisting?: Optional<boolean>;
  updateStrategy?: Optional<string>;
}

export interface ImportZipArgs {
  zipPath: string;
  instanceName: string;
  modpackId: string;
  modpackName?: Optional<string>;
  versionId?: Optional<string>;
  versionLabel?: Optional<string>;
  gameVersion?: Optional<string>;
  sourceUrl?: Optional<string>;
  updateExisting?: Optional<boolean>;
  updateStrategy?: Optional<string>;
}

interface Table {
  get_config: [void, AppConfig];
  save_config_command: [{ config: AppConfig }, null];
  reset_config_command: [void, AppConfig];
  get_local_modpacks_command: [void, { modpacks: Modpack[] }];
  get_instance_path: [InstanceArgs, string];
  open_instance_folder: [InstanceArgs, null];
  delete_instance_command: [InstanceArgs, AppConfig];
  fetch_announcements: [void, unknown];
  fetch_remote_json: [{ url: string }, unknown];
  fetch_version_info: [void, unknown];
  check_launcher_update: [void, LauncherUpdateInfo];
  download_launcher_update: [
    { url: string; version: string; fileName?: Optional<string>; sha256?: Optional<string>; fileSize?: Optional<number> },
    Record<string, unknown>,
  ];
  login_offline: [{ username: string }, SignInResult];
  login_microsoft: [void, SignInResult];
  cancel_microsoft_login: [void, boolean];
  open_external_url: [{ url: string }, null];
  get_accounts: [void, { accounts: Account[] }];
  delete_account: [{ accountId: string }, null];
  download_modpack: [DownloadModpackArgs, DownloadModpackResult];
  download_url: [{ url: string; instanceName: string }, DownloadModpackResult];
  choose_zip_file: [void, string | null];
  choose_repair_file: [void, string | null];
  get_instance_download_failures_command: [InstanceArgs, FailureRecord | null];
  repair_instance_failure_with_file_command: [InstanceArgs & { failurePath: string; sourceFile: string }, FailureRecord];
  redownload_instance_failure_command: [InstanceArgs & { failurePath: string }, FailureRecord];
  clear_instance_partial_failure_command: [InstanceArgs, null];
  discard_partial_instance_command: [InstanceArgs & { deleteInstanceDir: boolean }, null];
  import_zip: [ImportZipArgs, DownloadModpackResult];
  list_instance_dlcs_command: [InstanceArgs, DlcItem[]];
  install_instance_dlc: [DlcArgs, DownloadModpackResult];
  update_instance_dlc: [DlcArgs, DownloadModpackResult];
  set_instance_dlc_enabled: [InstanceArgs & { dlcId: string; enabled: boolean }, DownloadModpackResult];
  remove_instance_dlc: [InstanceArgs & { dlcId: string }, DownloadModpackResult];
  launch_game: [InstanceArgs, { success: boolean; message: string; instance_name: string; game_version: string }];
  cancel_launch_command: [InstanceArgs, { success: boolean; cancelled: boolean }];
  cleanup_error_instances_command: [{ delete: boolean }, { processed: string[]; deleted: boolean }];
  get_java_versions: [void, { versions: JavaVersion[] }];
  validate_java: [{ javaPath: string }, { valid: boolean; version: string; major: number | null; path: string }];
}

export type CommandName = keyof Table;
export type CommandArgs<C extends CommandName> = Table[C][0];
export type CommandResult<C extends CommandName> = Table[C][1];

export interface LaunchProgress {
  instance_id: number;
  instance_name: string;
  stage: string;
  progress: number;
  message: string;
  can_cancel: boolean;
  is_finished: boolean;
  error: string | null;
}

export interface DownloadProgress {
  modpack_id: string;
  version_id: string;
  instance_name: string;
  stage: string;
  downloaded_bytes: number;
  total_bytes: number | null;
  progress: number;
  message: string;
}

export interface UpdateProgress {
  stage: string;
  downloaded_bytes: number;
  total_bytes: number | null;
  progress: number;
  message: string;
}

export interface DeviceCode {
  user_code: string;
  verification_url: string;
  message: string;
}

interface Events {
  'launch-progress': LaunchProgress;
  'modpack-download-progress': DownloadProgress;
  'launcher-update-progress': UpdateProgress;
  'microsoft-auth-device-code': DeviceCode;
  'deep-link://new-url': string[];
}

export type EventName = keyof Events;
export type EventPayload<E extends EventName> = Events[E];
