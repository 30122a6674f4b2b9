// One install (catalogue, ZIP, link or update): its progress events, its result, its error.
import { useRef, useState } from 'preact/hooks';
import { CommandError, error_text } from '../../bridge/bridge';
import type { DownloadModpackResult, DownloadProgress } from '../../bridge/commands';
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
  error: string | null;
}

const IDLE: InstallState = { running: false, progress: null, result: null, error: null };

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
      set_state({ running: false, progress: null, result, error: null });
      await Promise.all([load_config(), load_groups()]);
    } catch (reason) {
      const text = reason instanceof CommandError ? reason.message : error_text(reason);
      set_state({ running: false, progress: null, result: null, error: text });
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
      <p>{failed.length === 0 ? '安装完成' : '安装完成，但有文件下载失败'}：{r.instance_name}（共 {r.extracted_files} 个文件）</p>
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
