// Accounts: the list (select, delete), offline sign-in by name and Microsoft sign-in.
import { useState } from 'preact/hooks';
import { invoke } from '../../bridge/bridge';
import type { Account } from '../../bridge/commands';
import { current_account } from '../../state/accounts';
import { account_kind_label } from '../../state/instances';
import { ask, attempt, change_config, load_accounts, load_config, notify } from '../actions';
import { use_app } from '../hooks';
import { app } from '../state';
import { Button, Panel, TextInput } from '../ui';

// The configuration knows three account kinds; any other recorded type counts as third-party.
function selection_kind(account: Account): string {
  return account.account_type === 'official' || account.account_type === 'offline' ? account.account_type : 'thirdparty';
}

async function after_change(): Promise<void> {
  await Promise.all([load_accounts(), load_config()]);
}

export async function sign_in_microsoft(): Promise<void> {
  app.set({ signing_in: true, device_code: null });
  const result = await attempt(() => invoke('login_microsoft'));
  app.set({ signing_in: false, device_code: null });
  if (result) {
    notify(result.message, 'info');
    await after_change();
  }
}

export function Accounts() {
  const { accounts, selected, signing_in } = use_app((s) => ({
    accounts: s.accounts,
    // The account marked current is the one a launch uses, also when none is selected.
    selected: current_account(s.config?.selected_account.id, s.accounts)?.id ?? null,
    signing_in: s.signing_in,
  }));
  const [name, set_name] = useState('');

  const offline = async () => {
    const result = await attempt(() => invoke('login_offline', { username: name }));
    if (result) {
      notify(result.message, 'info');
      set_name('');
      await after_change();
    }
  };
  const select = (account: Account) =>
    change_config((c) => ({ ...c, selected_account: { id: account.id, type: selection_kind(account) } }));
  const remove = async (account: Account) => {
    if (!(await ask('删除账号', `确定删除账号“${account.username}”吗？`, '删除'))) return;
    if ((await attempt(() => invoke('delete_account', { accountId: account.id }))) !== undefined) await after_change();
  };

  return (
    <Panel title="账号">
      <div class="accounts">
        <section class="section">
          <h3 class="section-title">已登录的账号</h3>
          {accounts.length === 0 && <p class="muted">还没有账号</p>}
          <ul class="rows">
            {accounts.map((a) => (
              <li class={`row ${a.id === selected ? 'row-selected' : ''}`} data-account={a.id}>
                <div class="row-main">
                  <span class="row-title">{a.username}</span>
                  <span class="badge">{account_kind_label(a.account_type)}</span>
                  {a.id === selected && <span class="badge badge-accent">当前</span>}
                </div>
                <div class="row-actions">
                  <Button disabled={a.id === selected} onClick={() => select(a)}>使用</Button>
                  <Button kind="danger" onClick={() => remove(a)}>删除</Button>
                </div>
              </li>
            ))}
          </ul>
        </section>
        <section class="section">
          <h3 class="section-title">离线登录</h3>
          <form
            class="inline-form"
            onSubmit={(e) => {
              e.preventDefault();
              void offline();
            }}
          >
            <TextInput placeholder="玩家名称" value={name} name="offline-name" onInput={(e) => set_name(e.currentTarget.value)} />
            <Button kind="primary" type="submit">离线登录</Button>
          </form>
        </section>
        <section class="section">
          <h3 class="section-title">Microsoft 正版登录</h3>
          <Button kind="primary" disabled={signing_in} onClick={sign_in_microsoft}>使用 Microsoft 账号登录</Button>
        </section>
      </div>
    </Panel>
  );
}
