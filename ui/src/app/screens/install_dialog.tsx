// Installing a catalogue entry: instance name, version, and whether to update an existing
// instance in place (with one of the three strategies). Opened from the catalogue or from an
// install link; nothing is installed before the user presses the install button.
import { useState } from 'preact/hooks';
import { invoke } from '../../bridge/bridge';
import { download_args, UPDATE_STRATEGIES, type CatalogueEntry } from '../../state/catalogue';
import { use_app } from '../hooks';
import { Button, Check, Dialog, Field, PathText, Prose, Select, TextInput } from '../ui';
import { InstallOutcome, use_install } from './install_run';

export function InstallDialog(props: { entry: CatalogueEntry; link: string | null; onClose: () => void }) {
  const { entry } = props;
  const default_strategy = use_app((s) => s.config?.launcher.modpack_update_strategy) || 'balanced';
  const [name, set_name] = useState(entry.name);
  const [version_id, set_version_id] = useState(entry.versions[0]?.id ?? '');
  const [update_existing, set_update_existing] = useState(false);
  const [strategy, set_strategy] = useState(default_strategy);
  const { state, run } = use_install();
  const version = entry.versions.find((v) => v.id === version_id) ?? null;
  const can_install = !state.running && !state.result && version !== null && name.trim() !== '';

  const install = () => {
    if (!version) return;
    const args = download_args(entry, version, { instance_name: name, update_existing, update_strategy: strategy });
    void run({ modpack_id: args.modpackId, instance_name: args.instanceName }, () => invoke('download_modpack', args));
  };

  return (
    <Dialog
      title={`安装 ${entry.name}`}
      wide
      onCancel={state.running ? undefined : props.onClose}
      onSubmit={install}
      footer={
        <>
          <Button kind="ghost" disabled={state.running} onClick={props.onClose}>{state.result ? '完成' : '取消'}</Button>
          <Button kind="primary" type="submit" class="install-confirm" disabled={!can_install}>安装</Button>
        </>
      }
    >
      {props.link !== null && (
        <div class="link-request">
          <span>此安装请求来自链接：</span>
          <PathText class="link-text" path={props.link} />
        </div>
      )}
      <Prose text={entry.description} />
      {entry.versions.length === 0 && <p class="danger-text">这个整合包没有可安装的版本</p>}
      <Field label="实例名称">
        <TextInput value={name} name="instance-name" onInput={(e) => set_name(e.currentTarget.value)} disabled={state.running} />
      </Field>
      <Field label="版本">
        <Select
          name="version"
          value={version_id}
          disabled={state.running}
          options={entry.versions.map((v) => [v.id, v.game_version ? `${v.label}（MC ${v.game_version}）` : v.label] as [string, string])}
          onChange={(e) => set_version_id(e.currentTarget.value)}
        />
      </Field>
      {version?.changelog && <Prose class="muted" text={version.changelog} />}
      <Check label="更新同名的已有实例" checked={update_existing} onChange={set_update_existing} />
      {update_existing && (
        <Field label="更新策略">
          <Select name="strategy" value={strategy} options={UPDATE_STRATEGIES} onChange={(e) => set_strategy(e.currentTarget.value)} />
        </Field>
      )}
      <InstallOutcome state={state} />
    </Dialog>
  );
}
