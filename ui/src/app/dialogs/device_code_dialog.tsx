// The Microsoft sign-in in progress: the code to type and where, with copy, open and cancel.
import { invoke } from '../../bridge/bridge';
import { attempt, notify } from '../actions';
import { use_app } from '../hooks';
import { Button, Dialog, PathText, Prose } from '../ui';

async function copy(code: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(code);
    notify('代码已复制', 'info');
  } catch {
    notify('无法写入剪贴板，请手动复制代码');
  }
}

export function DeviceCodeDialog() {
  const { signing_in, code } = use_app((s) => ({ signing_in: s.signing_in, code: s.device_code }));
  if (!signing_in) return null;
  return (
    <Dialog
      title="Microsoft 正版登录"
      marker="login-modal"
      footer={<Button kind="danger" onClick={() => attempt(() => invoke('cancel_microsoft_login'))}>取消登录</Button>}
    >
      {!code && <p class="muted">正在向 Microsoft 请求登录代码…</p>}
      {code && (
        <div class="device-code">
          <Prose text={code.message} />
          <div class="device-code-value crt-text" data-component="crt-text">{code.user_code}</div>
          <PathText block class="muted" path={code.verification_url} />
          <div class="row-actions">
            <Button onClick={() => copy(code.user_code)}>复制代码</Button>
            <Button kind="primary" onClick={() => attempt(() => invoke('open_external_url', { url: code.verification_url }))}>打开验证网页</Button>
          </div>
          <p class="muted">在网页中输入代码并完成登录后，这里会自动继续。</p>
        </div>
      )}
    </Dialog>
  );
}
