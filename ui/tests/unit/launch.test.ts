import { describe, expect, it } from 'vitest';
import type { LaunchProgress } from '../../src/bridge/commands';
import { is_launching, reduce_launch, type LaunchView } from '../../src/state/launch';

const ev = (instance_id: number, stage: string, progress: number, can_cancel: boolean, is_finished = false, error: string | null = null): LaunchProgress => ({
  instance_id, instance_name: `inst-${instance_id}`, stage, progress, message: `msg ${stage}`, can_cancel, is_finished, error,
});

function run(events: LaunchProgress[]): Array<LaunchView | null> {
  let state = reduce_launch(null, { type: 'start', instance_id: 3, label: '生存服' });
  return events.map((payload) => (state = reduce_launch(state, { type: 'event', payload })));
}

describe('launch dialog state', () => {
  it('follows its own instance and ignores events of another launch', () => {
    const states = run([
      ev(3, 'preparing', 6, true),
      ev(9, 'failed', 100, false, true, 'other instance broke'),
      ev(3, 'installing', 74, true),
      ev(9, 'cancelled', 100, false, true),
      ev(3, 'launching', 96, false),
      ev(3, 'started', 100, false, true),
    ]);
    const rows = states.map((s) => [s!.stage, s!.progress, s!.can_cancel, s!.finished, s!.error]);
    expect(rows).toEqual([
      ['preparing', 6, true, false, null],
      ['preparing', 6, true, false, null],
      ['installing', 74, true, false, null],
      ['installing', 74, true, false, null],
      ['launching', 96, false, false, null],
      ['started', 100, false, true, null],
    ]);
  });

  it('offers cancel exactly while the launch says it can be cancelled', () => {
    const states = run([ev(3, 'preparing', 6, true), ev(3, 'cancelling', 100, false), ev(3, 'cancelled', 100, false, true)]);
    expect(states.map((s) => s!.can_cancel)).toEqual([true, false, false]);
    expect(is_launching(states[1])).toBe(true);
    expect(is_launching(states[2])).toBe(false);
  });

  it('keeps the bar where the launch got to when it fails or is cancelled, though the event says 100', () => {
    const cases: Array<[string, LaunchProgress[], number]> = [
      ['failed while preparing files', [ev(3, 'installing', 74, true), ev(3, 'failed', 100, false, true, 'x')], 74],
      ['cancelled', [ev(3, 'preparing', 6, true), ev(3, 'cancelling', 100, false), ev(3, 'cancelled', 100, false, true)], 6],
      ['failed before any event', [ev(3, 'failed', 100, false, true, 'x')], 0],
      ['the game failed after it started', [ev(3, 'started', 100, false, true), ev(3, 'failed', 100, false, true, 'crash')], 100],
    ];
    for (const [name, events, progress] of cases) expect([name, run(events).at(-1)!.progress]).toEqual([name, progress]);
  });

  it('keeps a failure text exactly as it came', () => {
    const text = 'Java 进程退出，代码 1\n<b>Exception</b> in thread "main"';
    const [state] = run([ev(3, 'failed', 100, false, true, text)]);
    expect(state!.error).toBe(text);
    expect(state!.finished).toBe(true);
  });

  it('shows a rejected launch call with its text', () => {
    let state = reduce_launch(null, { type: 'start', instance_id: 3, label: 'x' });
    state = reduce_launch(state, { type: 'call_failed', text: '实例 x 正在启动中，请先等待完成或取消当前启动' });
    expect(state).toMatchObject({ finished: true, can_cancel: false, error: '实例 x 正在启动中，请先等待完成或取消当前启动' });
  });

  it('reopens a hidden dialog when the game fails later, but not when it ends normally', () => {
    let state = reduce_launch(null, { type: 'start', instance_id: 3, label: 'x' });
    state = reduce_launch(state, { type: 'event', payload: ev(3, 'started', 100, false, true) });
    state = reduce_launch(state, { type: 'close' });
    expect(reduce_launch(state, { type: 'event', payload: ev(3, 'completed', 100, false, true) })!.open).toBe(false);
    expect(reduce_launch(state, { type: 'event', payload: ev(3, 'failed', 100, false, true, 'crash') })!.open).toBe(true);
  });

  it('ignores every event while no launch was asked for', () => {
    expect(reduce_launch(null, { type: 'event', payload: ev(3, 'preparing', 6, true) })).toBeNull();
  });
});
