// Starting a launch and feeding the launch dialog's state.
import { invoke } from '../bridge/bridge';
import type { Instance } from '../bridge/commands';
import { instance_title } from '../state/instances';
import { is_launching, reduce_launch, type LaunchAction } from '../state/launch';
import { app } from './state';

export function dispatch_launch(action: LaunchAction): void {
  app.set((s) => ({ launch: reduce_launch(s.launch, action) }));
}

export async function play(instance: Instance): Promise<void> {
  // One launch at a time: while one runs, the button brings its dialog back.
  if (is_launching(app.get().launch)) {
    app.set((s) => ({ launch: s.launch && { ...s.launch, open: true } }));
    return;
  }
  dispatch_launch({ type: 'start', instance_id: instance.id, label: instance_title(instance) });
  try {
    await invoke('launch_game', { instanceId: instance.id });
  } catch (reason) {
    dispatch_launch({ type: 'call_failed', text: (reason as Error).message });
  }
}
