// The launcher update: what is new, then the download driven by "launcher-update-progress".
import { invoke } from '../../bridge/bridge';
import { attempt, notify } from '../actions';
import { use_app } from '../hooks';
import { app } from '../state';
import { Button, Dialog, ProgressBar, Prose } from '../ui';

const text_of = (v: unknown): string | null =>
  typeof v === 'string' ? v : Array.isArray(v) ? v.filter((x) => typeof x === 'string').join('\n') : null;

// Asks whether a newer launcher exists; `manual` also reports when there is none.
export async function open_update_check(manual: boolean): Promise<void> {
  const info = await attempt(() => invoke('check_launcher_update'));
  if (!info) return;
  if (info.has_update) app.set({ update: { info, progress: null, running: false, done: false, error: null } });
  else if (manual) notify(`已是最新版本（${info.current_version}）`, 'info');
}

async function start_download(): Promise<void> {
  const view = app.get().update;
  if (!view) return;
  const { info } = view;
  const url = typeof info.download_url === 'string' ? info.download_url.trim() : '';
  if (!url) {
    app.set({ update: { ...view, error: '更新信息中没有下载地址' } });
    return;
  }
  app.set({ update: { ...view, running: true, error: null } });
  try {
    await invoke('download_launcher_update', {
      url,
      version: info.latest_version,
      sha256: typeof info.sha256 === 'string' ? info.sha256 : null,
      fileSize: typeof info.file_size === 'number' && Number.isInteger(info.file_size) && info.file_size >= 0 ? info.file_size : null,
    });
    app.set((s) => ({ update: s.update && { ...s.update, running: false, done: true } }));
  } catch (reason) {
    app.set((s) => ({ update: s.update && { ...s.update, running: false, error: (reason as Error).message } }));
  }
}

export function UpdateDialog() {
  const update = use_app((s) => s.update);
  if (!update) return null;
  const { info, progress } = update;
  return (
    <Dialog
      title={`发现新版本 ${info.latest_version}`}
      onCancel={update.running ? undefined : () => app.set({ update: null })}
      footer={
        <>
          <Button kind="ghost" disabled={update.running} onClick={() => app.set({ update: null })}>{update.done ? '关闭' : '稍后'}</Button>
          <Button kind="primary" disabled={update.running || update.done} onClick={start_download}>立即更新</Button>
        </>
      }
    >
      <p>当前版本 {info.current_version}{text_of(info.date) ? ` · 发布于 ${text_of(info.date)}` : ''}</p>
      <Prose class="changelog" text={text_of(info.changelog)} />
      {(update.running || progress) && (
        <div class="install-progress">
          <ProgressBar value={progress?.progress ?? 0} />
          <span class="muted">{progress?.message ?? '正在开始下载…'}</span>
        </div>
      )}
      {update.done && <p>更新已下载，启动器即将重启以完成更新。</p>}
      {update.error && <Prose class="danger-text" text={update.error} />}
    </Dialog>
  );
}
