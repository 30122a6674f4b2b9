// Settings: launcher settings (the skin applies at once), Java, version information and reset.
// Saves go through change_config, which re-reads the configuration and applies only the fields
// changed here.
import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../../bridge/bridge';
import type { JavaVersion } from '../../bridge/commands';
import { UPDATE_STRATEGIES } from '../../state/catalogue';
import { apply_fields, changed_fields, form_from_config, memory_error, type SettingsForm } from '../../state/settings_form';
import { apply_skin, ask, attempt, change_config, load_accounts, load_groups, notify, set_config } from '../actions';
import { open_update_check } from '../dialogs/update_dialog';
import { use_app } from '../hooks';
import { Button, Check, Field, Panel, PathText, Prose, Select, TextInput } from '../ui';

const SKIN_OPTIONS: Array<[string, string]> = [['default', '默认'], ['obsidian', '黑曜石'], ['lone-trail', '孤途']];

function JavaRuntimes({ onUse }: { onUse: (path: string) => void }) {
  const [versions, set_versions] = useState<JavaVersion[] | null>(null);
  const detect = async () => {
    set_versions(null);
    const r = await attempt(() => invoke('get_java_versions'));
    set_versions(r?.versions ?? []);
  };
  useEffect(() => void detect(), []);
  return (
    <div class="java-list">
      <div class="section-title">已检测到的 Java <Button kind="ghost" onClick={detect}>重新检测</Button></div>
      {versions === null && <p class="muted">正在检测…</p>}
      {versions?.length === 0 && <p class="muted">没有找到 Java</p>}
      <ul class="rows compact">
        {versions?.map((v) => (
          <li class="row">
            <div class="row-main">
              <span class="row-title">{v.name || `Java ${v.major ?? '?'}`}</span>
              <span class="muted">{v.version}</span>
              {!v.valid && <span class="badge badge-danger">不可用</span>}
              <PathText class="muted" path={v.path} />
            </div>
            <Button disabled={!v.valid} onClick={() => onUse(v.path)}>使用</Button>
          </li>
        ))}
      </ul>
    </div>
  );
}

function About() {
  const [info, set_info] = useState<unknown>(null);
  useEffect(() => void attempt(() => invoke('fetch_version_info')).then((d) => set_info(d ?? null)), []);
  const launcher = (info as { launcher?: Record<string, unknown> } | null)?.launcher ?? {};
  const text = (v: unknown) => (typeof v === 'string' ? v : null);
  return (
    <section class="section settings-item" data-component="settings-item">
      <h3 class="section-title">关于</h3>
      <p>当前版本 {text(launcher.version) ?? '?'}，最新版本 {text(launcher.latest_version) ?? text(launcher.version) ?? '?'}</p>
      <Prose class="muted" text={text(launcher.changelog)} />
      <Button onClick={() => open_update_check(true)}>检查更新</Button>
    </section>
  );
}

export function Settings() {
  const config = use_app((s) => s.config);
  if (!config) return <Panel title="设置"><p class="muted">正在读取配置…</p></Panel>;
  return <SettingsEditor />;
}

function SettingsEditor() {
  const config = use_app((s) => s.config)!;
  // The form as loaded; a save writes only what differs from it.
  const [initial, set_initial] = useState<SettingsForm>(() => form_from_config(config));
  const [form, set_form] = useState<SettingsForm>(initial);
  const [java_check, set_java_check] = useState<string | null>(null);
  const edit = <K extends keyof SettingsForm>(key: K, value: SettingsForm[K]) => set_form((f) => ({ ...f, [key]: value }));

  const change_skin = async (skin: string) => {
    apply_skin(skin);
    edit('skin', skin);
    const saved = await change_config((c) => apply_fields(c, { skin }));
    if (saved) set_initial((i) => ({ ...i, skin }));
  };
  const save = async () => {
    const problem = memory_error(form.max_memory_mb);
    if (problem) return notify(problem);
    const fields = changed_fields(initial, form);
    if (Object.keys(fields).length === 0) return notify('没有需要保存的更改', 'info');
    if (await change_config((c) => apply_fields(c, fields))) {
      set_initial(form);
      notify('设置已保存', 'info');
    }
  };
  const validate = async () => {
    set_java_check(null);
    const r = await attempt(() => invoke('validate_java', { javaPath: form.jvm_path }));
    if (r) set_java_check(r.valid ? `可用：Java ${r.version}（主版本 ${r.major ?? '?'}）` : `不可用：${r.path}`);
  };
  const reset = async () => {
    if (!(await ask('恢复默认设置', '所有设置、账号和实例记录都会恢复为默认值（实例文件保留在磁盘上）。', '恢复默认'))) return;
    const fresh = await attempt(() => invoke('reset_config_command'));
    if (!fresh) return;
    set_config(fresh);
    const f = form_from_config(fresh);
    set_initial(f);
    set_form(f);
    await Promise.all([load_groups(), load_accounts()]);
  };

  return (
    <Panel
      title="设置"
      footer={
        <>
          <Button kind="danger" onClick={reset}>恢复默认设置</Button>
          <Button kind="primary" class="settings-save" onClick={save}>保存设置</Button>
        </>
      }
    >
      <div class="settings-panel" data-component="settings-panel">
        <section class="section settings-item" data-component="settings-item">
          <h3 class="section-title">启动器</h3>
          <Field label="皮肤">
            <Select name="skin" marker="settings-dropdown" value={form.skin || 'default'} options={SKIN_OPTIONS} onChange={(e) => change_skin(e.currentTarget.value)} />
          </Field>
          <Field label="整合包更新策略">
            <Select name="modpack_update_strategy" marker="settings-dropdown" value={form.modpack_update_strategy} options={UPDATE_STRATEGIES} onChange={(e) => edit('modpack_update_strategy', e.currentTarget.value)} />
          </Field>
          <Field label="PCL2 目录" hint="留空时使用启动器所在目录">
            <TextInput name="pcl2_root_dir" value={form.pcl2_root_dir} onInput={(e) => edit('pcl2_root_dir', e.currentTarget.value)} />
          </Field>
          <Field label="Prism Launcher 目录" hint="留空时使用默认位置">
            <TextInput name="prism_root_dir" value={form.prism_root_dir} onInput={(e) => edit('prism_root_dir', e.currentTarget.value)} />
          </Field>
          <Check name="auto_check_update" label="启动时检查更新" checked={form.auto_check_update} onChange={(v) => edit('auto_check_update', v)} />
          <Check name="show_announcements_on_startup" label="启动时显示公告" checked={form.show_announcements_on_startup} onChange={(v) => edit('show_announcements_on_startup', v)} />
        </section>
        <section class="section settings-item" data-component="settings-item">
          <h3 class="section-title">Java</h3>
          <JavaRuntimes onUse={(path) => edit('jvm_path', path)} />
          <Field label="Java 路径">
            <div class="inline-form">
              <TextInput name="jvm_path" value={form.jvm_path} placeholder="留空时由启动器自动查找 Java" onInput={(e) => { set_java_check(null); edit('jvm_path', e.currentTarget.value); }} />
              <Button class="java-validate" disabled={form.jvm_path.trim() === ''} onClick={validate}>验证</Button>
            </div>
          </Field>
          {java_check && <p class="muted java-check">{java_check}</p>}
          <Field label="最大内存 (MB)">
            <TextInput name="max_memory_mb" inputMode="numeric" value={form.max_memory_mb} onInput={(e) => edit('max_memory_mb', e.currentTarget.value)} />
          </Field>
          <Check name="auto_memory" label="自动分配内存" checked={form.auto_memory} onChange={(v) => edit('auto_memory', v)} />
          <Field label="Java 参数">
            <TextInput name="java_args" value={form.java_args} onInput={(e) => edit('java_args', e.currentTarget.value)} />
          </Field>
        </section>
        <About />
      </div>
    </Panel>
  );
}
