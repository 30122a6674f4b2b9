// One install (catalogue, ZIP, link or update): its progress events, its result, its error.
import { useRef, useState } from 'preact/hooks';
import { CommandError, error_text } from '../../bridge/bridge';
import type { DownloadModpackResult, DownloadProgress } from '../../bridge/commands';
import { installed_instance, lacks_game_version } from '../../state/instances';
import { load_config, load_groups } from '../actions';
import { use_event } from '../hooks';
import { app } from '../state';
import { Button, ProgressBar, Prose } from '../ui';

export interface InstallWatch {
  modpack_id: string;
  instance_name: string;
}

export interface InstallState {
  running: boolean;
  progress: DownloadProgress | null;
  result: DownloadModpackResult | null;
  // The instance it made holds no game version the launch could start (the backend's flag).
  no_game_version: boolean;
  error: string | null;
}

const IDLE: InstallState = { running: false, progress: null, result: null, no_game_version: false, error: null };

export function use_install() {
  // A ref, not state: progress may arrive before the next render.
  const watch = useRef<InstallWatch | null>(null);
  const [state, set_state] = useState<InstallState>(IDLE);
  use_event('modpack-download-progress', (p) => {
    const w = watch.current;
    if (w && p.instance_name === w.instance_name && p.modpack_id === w.modpack_id) {
      set_state((s) => (s.running ? { ...s, progress: p } : s));
    }
  }, []);

  const run = async (w: InstallWatch, call: () => Promise<DownloadModpackResult>) => {
    watch.current = w;
    set_state({ ...IDLE, running: true });
    try {
      const result = await call();
      // The result is told from the reloaded list, where the backend flags what it installed.
      await Promise.all([load_config(), load_groups()]);
      const made = installed_instance(app.get().config?.instances ?? [], result.install_path, w.modpack_id);
      set_state({ running: false, progress: null, result, no_game_version: made !== null && lacks_game_version(made), error: null });
    } catch (reason) {
      const text = reason instanceof CommandError ? reason.message : error_text(reason);
      set_state({ ...IDLE, error: text });
    }
  };
  return { state, run };
}

// Opens the repair of the instance an install just made.
function go_repair(result: DownloadModpackResult): void {
  const config = app.get().config;
  const instance = config?.instances.find((i) => i.instance_name === result.instance_name || i.name === result.instance_name);
  app.set({ screen: 'instances', focus_instance: instance?.id ?? null, deep_link: null });
}

export function InstallOutcome({ state }: { state: InstallState }) {
  if (state.running) {
    return (
      <div class="install-progress">
        <ProgressBar value={state.progress?.progress ?? 0} />
        <div class="install-line">
          <span class="muted">{state.progress?.message ?? '正在开始…'}</span>
          <span class="crt-text install-percent" data-component="crt-text">{Math.round(state.progress?.progress ?? 0)}%</span>
        </div>
      </div>
    );
  }
  if (state.error) return <Prose class="danger-text install-error" text={state.error} />;
  const r = state.result;
  if (!r) return null;
  const failed = r.partial_failures ?? [];
  return (
    <div class="install-result">
      <p>{state.no_game_version ? '文件已安装，但无法启动' : failed.length === 0 ? '安装完成' : '安装完成，但有文件下载失败'}：{r.instance_name}（共 {r.extracted_files} 个文件）</p>
      {state.no_game_version && (
        <p class="danger-text">整合包里没有游戏版本文件（versions 中的版本 JSON），按原样无法启动。请改用带游戏版本的整合包，或在实例目录中补上游戏版本后再启动。</p>
      )}
      {failed.length > 0 && (
        <>
          <ul class="rows compact">
            {failed.map((f) => (
              <li class="row">
                <span class="row-title">{f.file_name}</span>
                <Prose class="danger-text" text={f.error} />
              </li>
            ))}
          </ul>
          <Button kind="primary" onClick={() => go_repair(r)}>前往修复</Button>
        </>
      )}
    </div>
  );
}
