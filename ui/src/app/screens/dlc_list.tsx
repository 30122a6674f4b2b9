// The DLC packages of one instance: install, update, enable or disable, remove.
import { useEffect, useRef, useState } from 'preact/hooks';
import { error_text, invoke } from '../../bridge/bridge';
import type { DlcItem, DownloadModpackResult, DownloadProgress, Instance } from '../../bridge/commands';
import { ask, attempt, notify } from '../actions';
import { use_event } from '../hooks';
import { Button, ProgressBar, Prose } from '../ui';

const STATE_LABELS: Record<DlcItem['state'], string> = {
  installed: '已安装',
  update_available: '有更新',
  not_installed: '未安装',
  disabled: '已禁用',
};

// The installed version, the latest and the author, each only where it is known.
function dlc_facts(dlc: DlcItem): string {
  const facts = [dlc.installed_version && `已装 ${dlc.installed_version}`, dlc.version && `最新 ${dlc.version}`, dlc.author];
  return facts.filter((fact) => fact).join(' · ');
}

export function DlcList({ instance }: { instance: Instance }) {
  const [items, set_items] = useState<DlcItem[] | null>(null);
  // A list that could not be read is said to be so, with the backend's text, where the list would
  // be (an empty list would read as "no DLC for this pack").
  const [load_error, set_load_error] = useState<string | null>(null);
  const [loading, set_loading] = useState(false);
  const [busy, set_busy_state] = useState<string | null>(null);
  // Read by the event listener, which may run before the next render.
  const busy_ref = useRef<string | null>(null);
  const set_busy = (id: string | null) => {
    busy_ref.current = id;
    set_busy_state(id);
  };
  const [progress, set_progress] = useState<DownloadProgress | null>(null);
  const id = instance.id;

  const reload = async () => {
    set_loading(true);
    try {
      set_items(await invoke('list_instance_dlcs_command', { instanceId: id }));
      set_load_error(null);
    } catch (reason) {
      set_items(null);
      set_load_error(error_text(reason));
    } finally {
      set_loading(false);
    }
  };
  useEffect(() => {
    set_items(null);
    set_load_error(null);
    void reload();
  }, [id]);

  // A DLC download reports under the instance's folder name with the DLC id as its version.
  use_event('modpack-download-progress', (p) => {
    if (busy_ref.current && p.instance_name === instance.instance_name && p.version_id === busy_ref.current) set_progress(p);
  }, [instance.instance_name]);

  const act = async (dlc: DlcItem, call: () => Promise<DownloadModpackResult>, done: string) => {
    set_busy(dlc.id);
    set_progress(null);
    const result = await attempt(call);
    set_busy(null);
    set_progress(null);
    if (result) {
      notify(`${dlc.name}：${done}`, 'info');
      await reload();
    }
  };
  const args = (dlc: DlcItem) => ({ instanceId: id, dlcId: dlc.id, downloadUrl: dlc.download_url, sha256: dlc.sha256 });
  const install = (dlc: DlcItem) => act(dlc, () => invoke('install_instance_dlc', args(dlc)), '已安装');
  const update = (dlc: DlcItem) => act(dlc, () => invoke('update_instance_dlc', args(dlc)), '已更新');
  const toggle = (dlc: DlcItem, enabled: boolean) =>
    act(dlc, () => invoke('set_instance_dlc_enabled', { instanceId: id, dlcId: dlc.id, enabled }), enabled ? '已启用' : '已禁用');
  const remove = async (dlc: DlcItem) => {
    if (await ask('移除 DLC', `确定移除“${dlc.name}”吗？`, '移除')) {
      await act(dlc, () => invoke('remove_instance_dlc', { instanceId: id, dlcId: dlc.id }), '已移除');
    }
  };

  return (
    <section class="section" data-section="dlc">
      <h3 class="section-title">
        DLC 内容包
        <Button kind="ghost" onClick={reload} disabled={loading}>刷新</Button>
      </h3>
      {items === null && load_error === null && <p class="muted">正在读取…</p>}
      {load_error !== null && (
        <div class="load-failed" data-state="load-failed">
          <p>无法读取 DLC 列表</p>
          <Prose class="danger-text" text={load_error} />
          <Button onClick={reload} disabled={loading}>重试</Button>
        </div>
      )}
      {items?.length === 0 && <p class="muted">没有可用的 DLC</p>}
      <ul class="rows">
        {items?.map((dlc) => (
          <li class="row" data-dlc={dlc.id}>
            <div class="row-main">
              <span class="row-title">{dlc.name}</span>
              <span class="muted">{dlc_facts(dlc)}</span>
              <span class={`badge dlc-${dlc.state}`}>{STATE_LABELS[dlc.state] ?? dlc.state}</span>
              <Prose text={dlc.description} />
              <Prose class="danger-text" text={dlc.last_error} />
              {busy === dlc.id && progress && (
                <div class="inline-progress">
                  <ProgressBar value={progress.progress} />
                  <span class="muted">{progress.message}</span>
                </div>
              )}
            </div>
            <div class="row-actions">
              {dlc.state === 'not_installed' && <Button kind="primary" disabled={busy !== null} onClick={() => install(dlc)}>安装</Button>}
              {dlc.state === 'update_available' && <Button kind="primary" disabled={busy !== null} onClick={() => update(dlc)}>更新</Button>}
              {(dlc.state === 'installed' || dlc.state === 'update_available') && (
                <Button disabled={busy !== null} onClick={() => toggle(dlc, false)}>禁用</Button>
              )}
              {dlc.state === 'disabled' && <Button disabled={busy !== null} onClick={() => toggle(dlc, true)}>启用</Button>}
              {dlc.state !== 'not_installed' && <Button kind="danger" disabled={busy !== null} onClick={() => remove(dlc)}>移除</Button>}
            </div>
          </li>
        ))}
      </ul>
    </section>
  );
}
