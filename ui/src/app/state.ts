// The page's shared state: one store that the screens read and the actions change.
import type { Account, AppConfig, DeviceCode, LauncherUpdateInfo, Modpack, UpdateProgress } from '../bridge/commands';
import type { LaunchView } from '../state/launch';
import { Store } from '../state/store';

export type Screen = 'home' | 'instances' | 'market' | 'accounts' | 'settings' | 'announcements';

export interface Notice {
  id: number;
  text: string;
  kind: 'error' | 'info';
}

export interface UpdateView {
  info: LauncherUpdateInfo;
  progress: UpdateProgress | null;
  running: boolean;
  done: boolean;
  error: string | null;
}

export interface ConfirmRequest {
  title: string;
  text: string;
  confirm_label: string;
  resolve: (ok: boolean) => void;
}

export interface AppState {
  screen: Screen;
  config: AppConfig | null;
  // The settings could not be read while none were loaded yet: nothing is known of the instances.
  config_failed: boolean;
  groups: Modpack[];
  accounts: Account[];
  version: string;
  notices: Notice[];
  launch: LaunchView | null;
  signing_in: boolean;
  device_code: DeviceCode | null;
  update: UpdateView | null;
  // An install link waiting for the user: the catalogue entry it names and the link as it came.
  deep_link: { modpack_id: string; raw: string } | null;
  focus_instance: number | null;
  announcements_open: boolean;
  confirm: ConfirmRequest | null;
}

export const app = new Store<AppState>({
  screen: 'home',
  config: null,
  config_failed: false,
  groups: [],
  accounts: [],
  version: '',
  notices: [],
  launch: null,
  signing_in: false,
  device_code: null,
  update: null,
  deep_link: null,
  focus_instance: null,
  announcements_open: false,
  confirm: null,
});
