import { afterEach, describe, expect, it } from 'vitest';
import { CommandError, error_text, invoke, listen } from '../../src/bridge/bridge';

// A stand-in for the shell's injected bridge: it records calls and answers from a table.
function install_shell(answer: (command: string, args: unknown) => Promise<unknown>) {
  const calls: Array<[string, unknown]> = [];
  const listeners = new Map<string, Set<(m: { event: string; payload: unknown }) => void>>();
  (globalThis as Record<string, unknown>).__QUENVAR__ = {
    invoke: (command: string, args: unknown) => {
      calls.push([command, args]);
      return answer(command, args);
    },
    listen: (event: string, cb: (m: { event: string; payload: unknown }) => void) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(cb);
      return () => listeners.get(event)!.delete(cb);
    },
    ready: () => Promise.resolve(null),
  };
  const emit = (event: string, payload: unknown) => listeners.get(event)?.forEach((cb) => cb({ event, payload }));
  return { calls, emit };
}

afterEach(() => {
  delete (globalThis as Record<string, unknown>).__QUENVAR__;
});

describe('invoke', () => {
  it('sends the command name and the camelCase argument object unchanged', async () => {
    const shell = install_shell(async () => ({ success: true }));
    await expect(invoke('launch_game', { instanceId: 7 })).resolves.toEqual({ success: true });
    await invoke('get_config');
    expect(shell.calls).toEqual([['launch_game', { instanceId: 7 }], ['get_config', {}]]);
  });

  // What a rejected call carries, and the text the page shows for it.
  const rejections: Array<{ name: string; reason: unknown; text: string }> = [
    { name: 'backend text in Chinese', reason: '实例不存在', text: '实例不存在' },
    {
      name: 'argument error of the bridge',
      reason: 'invalid args `instanceId` for command `launch_game`: command launch_game missing required key instanceId',
      text: 'invalid args `instanceId` for command `launch_game`: command launch_game missing required key instanceId',
    },
    { name: 'empty text stays empty', reason: '', text: '' },
    { name: 'channel failure', reason: new TypeError('Load failed'), text: 'Load failed' },
    { name: 'null answer', reason: null, text: '未知错误' },
    { name: 'object answer', reason: { code: 1 }, text: '{"code":1}' },
  ];
  for (const c of rejections) {
    it(`rejects with the text as it came: ${c.name}`, async () => {
      install_shell(() => Promise.reject(c.reason));
      const error = await invoke('get_config').catch((e: unknown) => e);
      expect(error).toBeInstanceOf(CommandError);
      expect((error as CommandError).message).toBe(c.text);
      expect(error_text(c.reason)).toBe(c.text);
    });
  }

  it('rejects (never throws) when the page runs without the launcher', async () => {
    const pending = invoke('get_config');
    await expect(pending).rejects.toBeInstanceOf(CommandError);
  });
});

describe('listen', () => {
  it('delivers the payload of its own event only, until stopped', () => {
    const shell = install_shell(async () => null);
    const seen: unknown[] = [];
    const stop = listen('launch-progress', (p) => seen.push(p));
    shell.emit('modpack-download-progress', { stage: 'downloading' });
    shell.emit('launch-progress', { stage: 'preparing' });
    stop();
    shell.emit('launch-progress', { stage: 'installing' });
    expect(seen).toEqual([{ stage: 'preparing' }]);
  });

  it('delivers the deep-link event name with its slashes and colon', () => {
    const shell = install_shell(async () => null);
    const seen: unknown[] = [];
    listen('deep-link://new-url', (p) => seen.push(p));
    shell.emit('deep-link://new-url', ['quenvar://open']);
    expect(seen).toEqual([['quenvar://open']]);
  });
});
