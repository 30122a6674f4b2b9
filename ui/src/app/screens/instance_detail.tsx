// One instance: its folder, deletion, the files that failed to download and their repair.
import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../../bridge/bridge';
import type { FailureRecord, Instance } from '../../bridge/commands';
import { failure_count, install_state_label, instance_title, selected_instance } from '../../state/instances';
import { ask, attempt, change_config, load_config, load_groups, notify, set_config } from '../actions';
import { use_app } from '../hooks';
import { app } from '../state';
import { Button, Check, PathText, Prose } from '../ui';
import { DlcList } from './dlc_list';

function Failures({ instance }: { instance: Instance }) {
  const [record, set_record] = useState<FailureRecord | null>(null);
  const [busy, set_busy] = useState<string | null>(null);
  const [delete_dir, set_delete_dir] = useState(false);
  const id = instance.id;

  const reload = async () => {
    const r = await attempt(() => invoke('get_instance_download_failures_command', { instanceId: id }));
    if (r !== undefined) set_record(r);
  };
  useEffect(() => void reload(), [id, failure_count(instance)]);

  const repair = async (path: string, how: 'again' | 'file') => {
    set_busy(path);
    let result: FailureRecord | undefined;
    if (how === 'again') {
      result = await attempt(() => invoke('redownload_instance_failure_command', { instanceId: id, failurePath: path }));
    } else {
      const source = await attempt(() => invoke('choose_repair_file'));
      if (source) {
        result = await attempt(() =>
          invoke('repair_instance_failure_with_file_command', { instanceId: id, failurePath: path, sourceFile: source }),
        );
      }
    }
    set_busy(null);
    if (result) {
      set_record(result);
      notify('文件已补齐', 'info');
      await load_config();
    }
  };

  const clear = async () => {
    if (await attempt(() => invoke('clear_instance_partial_failure_command', { instanceId: id })) !== undefined) {
      await load_config();
      await reload();
    }
  };

  const discard = async () => {
    const text = delete_dir ? '将删除这个实例及其目录，此操作无法撤销。' : '将移除这个实例的记录，目录保留在磁盘上。';
    if (!(await ask('放弃未完成的实例', text, '放弃'))) return;
    const done = await attempt(() => invoke('discard_partial_instance_command', { instanceId: id, deleteInstanceDir: delete_dir }));
    if (done !== undefined) {
      app.set({ focus_instance: null });
      await Promise.all([load_config(), load_groups()]);
    }
  };

  const failures = record?.failures ?? [];
  if (failures.length === 0 && failure_count(instance) === 0) return null;
  return (
    <section class="section" data-section="failures">
      <h3 class="section-title">下载失败的文件（{failures.length}）</h3>
      <ul class="rows">
        {failures.map((f) => (
          <li class="row" data-failure={f.path}>
            <div class="row-main">
              <span class="row-title">{f.file_name}</span>
              <PathText class="muted" path={f.path} />
              <Prose class="danger-text" text={f.error} />
            </div>
            <div class="row-actions">
              <Button disabled={busy !== null} onClick={() => repair(f.path, 'again')}>重新下载</Button>
              <Button disabled={busy !== null} onClick={() => repair(f.path, 'file')}>选择本地文件</Button>
            </div>
          </li>
        ))}
      </ul>
      <div class="row-actions">
        <Button kind="ghost" onClick={clear}>清除失败记录</Button>
        <Check label="同时删除实例目录" checked={delete_dir} onChange={set_delete_dir} />
        <Button kind="danger" onClick={discard}>放弃此实例</Button>
      </div>
    </section>
  );
}

// DLC packages come from the catalogue entry of the instance's group; other launchers' instances
// and hand-made groups have none.
function has_dlc_source(instance: Instance): boolean {
  const id = instance.modpack_id.trim();
  return id !== '' && id !== 'pcl2' && id !== 'prism' && id !== 'manual' && !id.startsWith('local:');
}

export function InstanceDetail({ instance }: { instance: Instance }) {
  const [path, set_path] = useState<string | null>(null);
  const id = instance.id;
  // The instance the play button starts, as the stored configuration says.
  const current = use_app((s) => s.config !== null && selected_instance(s.config)?.id === id);
  useEffect(() => {
    void attempt(() => invoke('get_instance_path', { instanceId: id })).then((p) => set_path(p ?? null));
  }, [id]);

  const remove = async () => {
    if (!(await ask('删除实例', `确定删除实例“${instance_title(instance)}”吗？其目录中的存档和文件都会被删除。`, '删除'))) return;
    const config = await attempt(() => invoke('delete_instance_command', { instanceId: id }));
    if (config) {
      set_config(config);
      app.set({ focus_instance: null });
      await load_groups();
    }
  };

  return (
    <div class="detail" data-instance-detail={id}>
      <div class="detail-head">
        <h2 class="detail-title">{instance_title(instance)}</h2>
        <span class={`badge state-${instance.install_state}`}>{install_state_label(instance.install_state)}</span>
        {current && <span class="badge badge-accent current-badge">当前实例</span>}
      </div>
      <div class="detail-meta">
        <span>游戏版本 {instance.game_version || '未知'}</span>
        <span>整合包版本 {instance.version || '未知'}</span>
        {instance.target_version && <span>目标版本 {instance.target_version}</span>}
      </div>
      <Prose class="danger-text" text={instance.last_error} />
      <PathText block class="detail-path" path={path ?? '…'} />
      <div class="row-actions">
        <Button onClick={() => attempt(() => invoke('open_instance_folder', { instanceId: id }))}>打开文件夹</Button>
        <Button disabled={current} onClick={() => change_config((c) => ({ ...c, selected_instance_id: id }))}>设为当前实例</Button>
        <Button kind="danger" onClick={remove}>删除实例</Button>
      </div>
      <Failures instance={instance} />
      {has_dlc_source(instance) && <DlcList instance={instance} />}
    </div>
  );
}
