// The launch in progress: stage, progress and message from "launch-progress"; cancel is offered
// exactly while the launch says it can be cancelled; a failure shows its text as it came, beside
// a bar that stops where the launch got to. Escape closes it once the launch has ended.
import { invoke } from '../../bridge/bridge';
import { attempt } from '../actions';
import { use_app } from '../hooks';
import { dispatch_launch } from '../launch_actions';
import { Button, Dialog, ProgressBar, Prose } from '../ui';

export function LaunchDialog() {
  const launch = use_app((s) => s.launch);
  if (!launch || !launch.open) return null;
  const cancel = () => attempt(() => invoke('cancel_launch_command', { instanceId: launch.instance_id }));
  const close = () => dispatch_launch({ type: 'close' });
  const failed = launch.stage === 'failed';
  return (
    <Dialog
      title={`启动 ${launch.label}`}
      marker="launch-progress-modal"
      onCancel={launch.finished ? close : undefined}
      footer={
        <>
          <Button kind="danger" class="launch-cancel" disabled={!launch.can_cancel} onClick={cancel}>取消启动</Button>
          <Button kind="ghost" class="launch-close" onClick={close}>{launch.finished ? '关闭' : '隐藏'}</Button>
        </>
      }
    >
      <div class="launch-status" data-stage={launch.stage}>
        <ProgressBar value={launch.progress} failed={failed} />
        <div class="launch-line">
          <span class="launch-message">{launch.message}</span>
          {!failed && <span class="crt-text launch-percent" data-component="crt-text">{launch.progress}%</span>}
        </div>
        {launch.error && <Prose class="danger-text launch-error" text={launch.error} />}
      </div>
    </Dialog>
  );
}
