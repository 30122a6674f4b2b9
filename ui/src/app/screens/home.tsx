// Home: the selected instance and account, and the play button.
import type { AppConfig } from '../../bridge/commands';
import { current_account } from '../../state/accounts';
import { account_kind_label, failure_count, install_state_label, instance_title, play_bar_state, selected_instance } from '../../state/instances';
import { is_launching } from '../../state/launch';
import { change_config, go, load_config } from '../actions';
import { play } from '../launch_actions';
import { use_app } from '../hooks';
import { app } from '../state';
import { Button, Panel, Select } from '../ui';

function AccountLine({ config }: { config: AppConfig }) {
  const account = current_account(config.selected_account.id, config.accounts);
  if (!account) {
    return (
      <div class="home-account">
        <span class="muted">未登录账号，将以离线玩家 Player 启动</span>
        <Button kind="ghost" onClick={() => go('accounts')}>登录</Button>
      </div>
    );
  }
  return (
    <div class="home-account">
      <span class="home-account-name">{account.username}</span>
      <span class="badge">{account_kind_label(account.account_type)}</span>
      <Button kind="ghost" onClick={() => go('accounts')}>切换账号</Button>
    </div>
  );
}

export function Home() {
  const { config, config_failed, launch } = use_app((s) => ({ config: s.config, config_failed: s.config_failed, launch: s.launch }));
  // Until the settings are read nothing is known of the instances: say so, never "none".
  const instance = config ? selected_instance(config) : null;
  const unknown = config === null;
  const launching = is_launching(launch);
  const on_play = () => instance && play(instance);
  const label = unknown ? (config_failed ? '未能读取配置' : '正在读取实例…') : !instance ? '没有可启动的实例' : launching ? '启动中' : '开始游戏';
  return (
    <Panel title="首页">
      <div class="home">
        <div class="home-hero">
          <img class="home-mark" src="/assets/mark.png" alt="" />
          <div class="home-card card" data-component="modpack-card">
            {instance ? (
              <>
                <div class="card-header" data-component="card-header">
                  <span class="home-instance-name">{instance_title(instance)}</span>
                  <span class={`badge state-${instance.install_state}`}>{install_state_label(instance.install_state)}</span>
                </div>
                <div class="card-body" data-component="card-body">
                  <div class="crt-text" data-component="crt-text">游戏版本 {instance.game_version || '未知'} · 整合包版本 {instance.version || '未知'}</div>
                  {failure_count(instance) > 0 && (
                    <div class="home-failures">
                      <span>{failure_count(instance)} 个文件下载失败</span>
                      <Button kind="ghost" onClick={() => app.set({ screen: 'instances', focus_instance: instance.id })}>去修复</Button>
                    </div>
                  )}
                </div>
                <div class="card-footer" data-component="card-footer">
                  <Select
                    aria-label="选择实例"
                    value={String(instance.id)}
                    options={config!.instances.map((i) => [String(i.id), instance_title(i)] as [string, string])}
                    onChange={(e) => {
                      const id = Number(e.currentTarget.value);
                      void change_config((c) => ({ ...c, selected_instance_id: id }));
                    }}
                  />
                </div>
              </>
            ) : unknown ? (
              <div class="card-body" data-component="card-body" data-state={config_failed ? 'load-failed' : 'loading'}>
                {config_failed ? (
                  <>
                    <p class="muted">未能读取配置，实例列表未知。</p>
                    <Button onClick={() => void load_config()}>重试</Button>
                  </>
                ) : (
                  <p class="muted">正在读取实例…</p>
                )}
              </div>
            ) : (
              <div class="card-body" data-component="card-body">
                <p class="muted">还没有实例。去整合包市场安装一个，或导入本地 ZIP。</p>
                <Button kind="primary" onClick={() => go('market')}>打开整合包市场</Button>
              </div>
            )}
          </div>
          {config && <AccountLine config={config} />}
        </div>
        <button type="button" class="start-button lone-btn-composite" data-component="start-button" disabled={!instance} onClick={on_play}>
          <span class="lone-btn-composite__top">
            <span class="lone-btn-composite__playbox"><span class="lone-btn-composite__playicon">▶</span></span>
            <span class="lone-btn-composite__label">{label}</span>
            <span class="lone-btn-composite__label lone-btn-composite__label--right">{instance ? instance_title(instance) : ''}</span>
          </span>
          <span class="lone-btn-composite__signal" />
          <span class="lone-btn-composite__bottom">
            <span class="lone-btn-composite__crt-text">{instance ? `MC ${instance.game_version}` : ''}</span>
            <span class="lone-btn-composite__crt-text">{unknown ? '' : !instance ? '先在整合包市场安装整合包，或导入本地 ZIP' : launch && !launch.finished ? `${launch.progress}%` : play_bar_state(instance)}</span>
          </span>
        </button>
      </div>
    </Panel>
  );
}
