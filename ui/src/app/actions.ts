// Calls that several screens share. Every rejected command ends in a visible notice with the
// backend's text.
import { CommandError, error_text, invoke } from '../bridge/bridge';
import type { AppConfig } from '../bridge/commands';
import { save_config_change } from '../state/config_save';
import { app, type Notice, type Screen } from './state';

let next_notice = 1;

export function notify(text: string, kind: Notice['kind'] = 'error'): void {
  const id = next_notice++;
  app.set((s) => ({ notices: [...s.notices, { id, text, kind }] }));
  if (kind === 'info') setTimeout(() => dismiss(id), 4000);
}

export function dismiss(id: number): void {
  app.set((s) => ({ notices: s.notices.filter((n) => n.id !== id) }));
}

// Runs a call; a rejection becomes a notice and the result undefined.
export async function attempt<T>(call: () => Promise<T>): Promise<T | undefined> {
  try {
    return await call();
  } catch (reason) {
    notify(reason instanceof CommandError ? reason.message : error_text(reason));
    return undefined;
  }
}

export function go(screen: Screen): void {
  app.set({ screen });
}

const SKINS = ['default', 'obsidian', 'lone-trail'];

// The stylesheet falls back to the default skin for any name it does not know.
export function apply_skin(skin: string | undefined): void {
  document.documentElement.dataset.skin = skin && skin.trim() ? skin : 'default';
}

export function known_skins(): string[] {
  return SKINS;
}

export function set_config(config: AppConfig): void {
  app.set({ config, config_failed: false });
  apply_skin(config.launcher.skin);
}

export async function load_config(): Promise<void> {
  const config = await attempt(() => invoke('get_config'));
  if (config) set_config(config);
  else if (!app.get().config) app.set({ config_failed: true });
}

export async function load_groups(): Promise<void> {
  const result = await attempt(() => invoke('get_local_modpacks_command'));
  if (result) app.set({ groups: result.modpacks });
}

export async function load_accounts(): Promise<void> {
  const result = await attempt(() => invoke('get_accounts'));
  if (result) app.set({ accounts: result.accounts });
}

// Re-reads the configuration, applies `change` and saves it; undefined when any step failed.
export async function change_config(change: (fresh: AppConfig) => AppConfig): Promise<AppConfig | undefined> {
  const saved = await attempt(() =>
    save_config_change({ read: () => invoke('get_config'), write: (config) => invoke('save_config_command', { config }) }, change),
  );
  if (saved) set_config(saved);
  return saved;
}

export function ask(title: string, text: string, confirm_label = '确定'): Promise<boolean> {
  return new Promise((resolve) => app.set({ confirm: { title, text, confirm_label, resolve } }));
}
