// Typed commands and events over the transport. A rejected command becomes a CommandError whose
// message is the backend's error text, unchanged.
import type { CommandArgs, CommandName, CommandResult, EventName, EventPayload } from './commands';
import { transport_invoke, transport_listen, transport_ready } from './transport';

export class CommandError extends Error {
  constructor(readonly command: string, text: string) {
    super(text);
    this.name = 'CommandError';
  }
}

// The text to show for anything a call may reject with: the backend sends a plain text; a
// failure of the channel itself arrives as an Error.
export function error_text(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  if (reason === null || reason === undefined) return '未知错误';
  try {
    return JSON.stringify(reason);
  } catch {
    return String(reason);
  }
}

export async function invoke<C extends CommandName>(
  command: C,
  ...args: CommandArgs<C> extends void ? [] : [CommandArgs<C>]
): Promise<CommandResult<C>> {
  try {
    return (await transport_invoke(command, (args[0] ?? {}) as Record<string, unknown>)) as CommandResult<C>;
  } catch (reason) {
    throw new CommandError(command, error_text(reason));
  }
}

// Built-in operations of the shell (window, app, deep-link), e.g. "plugin:window|minimize".
export async function invoke_builtin(operation: string): Promise<unknown> {
  try {
    return await transport_invoke(operation, {});
  } catch (reason) {
    throw new CommandError(operation, error_text(reason));
  }
}

export function listen<E extends EventName>(event: E, callback: (payload: EventPayload<E>) => void): () => void {
  return transport_listen(event, (payload) => callback(payload as EventPayload<E>));
}

export function ready(): Promise<unknown> {
  return transport_ready();
}
