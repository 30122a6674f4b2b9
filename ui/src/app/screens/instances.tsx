// Instances: the groups with their icons and instances, the chosen instance's details, and the
// clean-up of instances whose folders are broken.
import { invoke } from '../../bridge/bridge';
import { failure_count, group_icon_src, group_instances, group_label, install_state_label, instance_title, selected_instance } from '../../state/instances';
import { ask, attempt, load_config, load_groups, notify } from '../actions';
import { use_app } from '../hooks';
import { app } from '../state';
import { Button, Panel } from '../ui';
import { InstanceDetail } from './instance_detail';

function GroupIcon({ icon, name }: { icon: string; name: string }) {
  const src = group_icon_src(icon);
  if (src) return <img class="group-icon" src={src} alt="" />;
  return <span class="group-icon group-icon-letter">{(name.trim()[0] ?? '?').toUpperCase()}</span>;
}

async function refresh(): Promise<void> {
  await Promise.all([load_config(), load_groups()]);
}

async function clean_up(): Promise<void> {
  const found = await attempt(() => invoke('cleanup_error_instances_command', { delete: false }));
  if (!found) return;
  if (found.processed.length === 0) {
    notify('没有发现异常实例', 'info');
    return;
  }
  const ok = await ask('清理异常实例', `以下实例的目录不完整，将被删除：\n${found.processed.join('\n')}`, '删除');
  if (!ok) return;
  const done = await attempt(() => invoke('cleanup_error_instances_command', { delete: true }));
  if (done) notify(`已清理 ${done.processed.length} 个异常实例`, 'info');
  await refresh();
}

export function Instances() {
  const { config, groups, focus } = use_app((s) => ({ config: s.config, groups: s.groups, focus: s.focus_instance }));
  const listed = group_instances(groups, config?.instances ?? []);
  const chosen = config?.instances.find((i) => i.id === focus) ?? null;
  const current = config ? selected_instance(config)?.id ?? null : null;
  return (
    <Panel
      title="实例管理"
      actions={
        <>
          <Button onClick={refresh}>刷新</Button>
          <Button kind="danger" onClick={clean_up}>清理异常实例</Button>
        </>
      }
    >
      <div class="split">
        <div class="split-list custom-scrollbar">
          {listed.length === 0 && <p class="muted">没有实例</p>}
          {listed.map(({ group, instances }) => (
            <div class="group" data-group={group.id}>
              <div class="group-head">
                <GroupIcon icon={group.icon} name={group_label(group)} />
                <span class="group-name">{group_label(group)}</span>
              </div>
              {instances.map((i) => (
                <button
                  type="button"
                  class={`instance-row ${i.id === focus ? 'active' : ''}`}
                  data-instance={i.id}
                  onClick={() => app.set({ focus_instance: i.id })}
                >
                  <span class="instance-row-name">{instance_title(i)}</span>
                  <span class="instance-row-meta">{i.game_version}</span>
                  <span class={`badge state-${i.install_state}`}>{install_state_label(i.install_state)}</span>
                  {i.id === current && <span class="badge badge-accent current-badge">当前</span>}
                  {failure_count(i) > 0 && <span class="badge badge-danger">{failure_count(i)} 个失败</span>}
                </button>
              ))}
            </div>
          ))}
        </div>
        <div class="split-detail custom-scrollbar">
          {chosen ? <InstanceDetail key={chosen.id} instance={chosen} /> : <p class="muted">选择一个实例查看详情</p>}
        </div>
      </div>
    </Panel>
  );
}
