// What the launch dialog shows, driven by the "launch-progress" events of the instance being
// launched; events of any other instance leave it unchanged.
import type { LaunchProgress } from '../bridge/commands';

export interface LaunchView {
  instance_id: number;
  label: string;
  stage: string;
  progress: number;
  message: string;
  can_cancel: boolean;
  finished: boolean;
  error: string | null;
  open: boolean;
}

export type LaunchAction =
  | { type: 'start'; instance_id: number; label: string }
  | { type: 'event'; payload: LaunchProgress }
  | { type: 'call_failed'; text: string }
  | { type: 'close' };

// The stages that stop a launch all report 100; the bar keeps where the launch had got to, so a
// failed or cancelled launch never reads as done.
const STOPPED = new Set(['failed', 'cancelling', 'cancelled']);

export function reduce_launch(state: LaunchView | null, action: LaunchAction): LaunchView | null {
  switch (action.type) {
    case 'start':
      return {
        instance_id: action.instance_id,
        label: action.label,
        stage: 'requested',
        progress: 0,
        message: '正在请求启动...',
        can_cancel: false,
        finished: false,
        error: null,
        open: true,
      };
    case 'event': {
      const p = action.payload;
      if (!state || p.instance_id !== state.instance_id) return state;
      return {
        ...state,
        stage: p.stage,
        progress: STOPPED.has(p.stage) ? state.progress : Math.max(0, Math.min(100, Number(p.progress) || 0)),
        message: p.message,
        can_cancel: p.can_cancel === true,
        finished: p.is_finished === true,
        error: p.error ?? null,
        // A game that fails after the dialog was put away still tells the user why.
        open: state.open || p.stage === 'failed',
      };
    }
    case 'call_failed':
      if (!state) return state;
      return { ...state, stage: 'failed', message: '启动失败', can_cancel: false, finished: true, error: action.text, open: true };
    case 'close':
      return state ? { ...state, open: false } : state;
  }
}

// Whether the play button should start a new launch or bring the running one back into view.
export function is_launching(state: LaunchView | null): boolean {
  return state !== null && !state.finished;
}
