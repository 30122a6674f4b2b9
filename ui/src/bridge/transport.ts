// The one place that knows how the launcher's shell reaches this page. The shell injects
// `window.__QUENVAR__` before the page's own scripts run: `invoke` POSTs the call to the command
// channel with the process's call key and resolves with the JSON result or rejects with the
// error text (a JSON string); `listen` registers a callback that receives `{event, payload}`;
// `ready` tells the shell the first render is done, so it shows the window.

export interface EventMessage {
  event: string;
  payload: unknown;
}

export interface ShellBridge {
  invoke(command: string, args?: unknown): Promise<unknown>;
  listen(event: string, callback: (message: EventMessage) => void): () => void;
  ready(): Promise<unknown>;
}

const MISSING = '启动器通信通道不可用';

function shell(): ShellBridge | undefined {
  return (globalThis as { __QUENVAR__?: ShellBridge }).__QUENVAR__;
}

export function transport_invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
  const bridge = shell();
  if (!bridge) return Promise.reject(MISSING);
  return bridge.invoke(command, args);
}

export function transport_listen(event: string, callback: (payload: unknown) => void): () => void {
  const bridge = shell();
  if (!bridge) return () => {};
  return bridge.listen(event, (message) => callback(message.payload));
}

export function transport_ready(): Promise<unknown> {
  const bridge = shell();
  return bridge ? bridge.ready() : Promise.resolve(null);
}
