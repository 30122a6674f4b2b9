// Installing from a local ZIP file and from a download link.
import { useState } from 'preact/hooks';
import { invoke } from '../../bridge/bridge';
import { UPDATE_STRATEGIES } from '../../state/catalogue';
import { group_label } from '../../state/instances';
import { use_app } from '../hooks';
import { Button, Check, Dialog, Field, PathText, Select, TextInput } from '../ui';
import { InstallOutcome, use_install } from './install_run';

// Imports without a group of their own land in the backend's "manual" group.
const MANUAL = 'manual';

function base_name(path: string): string {
  const name = path.split(/[\\/]/).pop() ?? '';
  return name.replace(/\.(zip|mrpack)$/i, '');
}

export function ImportZipDialog(props: { path: string; onClose: () => void }) {
  const { groups, default_strategy } = use_app((s) => ({ groups: s.groups, default_strategy: s.config?.launcher.modpack_update_strategy }));
  const [name, set_name] = useState(base_name(props.path));
  const [group, set_group] = useState(MANUAL);
  const [update_existing, set_update_existing] = useState(false);
  const [strategy, set_strategy] = useState(default_strategy || 'balanced');
  const { state, run } = use_install();
  // "local:manual" is the same folder as MANUAL, as the folder scan names it.
  const own_groups = groups.filter((g) => g.id !== 'pcl2' && g.id !== 'prism' && g.id !== MANUAL && g.id !== `local:${MANUAL}`);

  const start = () => {
    const instance_name = name.trim();
    const chosen = own_groups.find((g) => g.id === group);
    void run({ modpack_id: group, instance_name }, () =>
      invoke('import_zip', {
        zipPath: props.path,
        instanceName: instance_name,
        modpackId: group,
        modpackName: chosen?.name ?? null,
        updateExisting: update_existing,
        updateStrategy: update_existing ? strategy : null,
      }),
    );
  };

  return (
    <Dialog
      title="导入 ZIP 整合包"
      onCancel={state.running ? undefined : props.onClose}
      onSubmit={start}
      footer={
        <>
          <Button kind="ghost" disabled={state.running} onClick={props.onClose}>{state.result ? '完成' : '取消'}</Button>
          <Button kind="primary" type="submit" disabled={state.running || !!state.result || !name.trim()}>导入</Button>
        </>
      }
    >
      <PathText block class="muted" path={props.path} />
      <Field label="实例名称">
        <TextInput value={name} onInput={(e) => set_name(e.currentTarget.value)} disabled={state.running} />
      </Field>
      <Field label="所属分组">
        <Select value={group} options={[[MANUAL, group_label({ id: MANUAL, name: MANUAL, icon: '' })], ...own_groups.map((g) => [g.id, group_label(g)] as [string, string])]} onChange={(e) => set_group(e.currentTarget.value)} />
      </Field>
      <Check label="更新同名的已有实例" checked={update_existing} onChange={set_update_existing} />
      {update_existing && (
        <Field label="更新策略">
          <Select value={strategy} options={UPDATE_STRATEGIES} onChange={(e) => set_strategy(e.currentTarget.value)} />
        </Field>
      )}
      <InstallOutcome state={state} />
    </Dialog>
  );
}

export function LinkDialog(props: { onClose: () => void }) {
  const [url, set_url] = useState('');
  const [name, set_name] = useState('');
  const { state, run } = use_install();
  const start = () => {
    const instance_name = name.trim();
    // A link install always reports under the fixed id "manual".
    void run({ modpack_id: MANUAL, instance_name }, () => invoke('download_url', { url: url.trim(), instanceName: instance_name }));
  };
  return (
    <Dialog
      title="从链接安装"
      onCancel={state.running ? undefined : props.onClose}
      onSubmit={start}
      footer={
        <>
          <Button kind="ghost" disabled={state.running} onClick={props.onClose}>{state.result ? '完成' : '取消'}</Button>
          <Button kind="primary" type="submit" disabled={state.running || !!state.result || !url.trim() || !name.trim()}>安装</Button>
        </>
      }
    >
      <Field label="下载链接" hint="整合包压缩包的直接地址，或 CurseForge 文件页面">
        <TextInput value={url} onInput={(e) => set_url(e.currentTarget.value)} disabled={state.running} />
      </Field>
      <Field label="实例名称">
        <TextInput value={name} onInput={(e) => set_name(e.currentTarget.value)} disabled={state.running} />
      </Field>
      <InstallOutcome state={state} />
    </Dialog>
  );
}
