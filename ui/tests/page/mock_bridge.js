// A stand-in for the launcher's injected bridge, installed before the page's scripts as the shell
// installs the real one. It records every call, answers from the scenario's table (`{value}` or
// `{error}`), keeps the configuration as a file would (get_config reads it, save_config_command
// replaces it), can hold calls open until a test settles them, and delivers events the way the
// shell does: as a JSON text parsed for each listener.
export function install_mock_bridge(scenario) {
  const clone = (v) => (v === undefined ? null : JSON.parse(JSON.stringify(v)));
  const state = {
    config: clone(scenario.config),
    responses: clone(scenario.responses || {}),
    hold: new Set(scenario.hold || []),
    held: [],
    calls: [],
    ready: 0,
  };
  const listeners = new Map();

  function answer(command, args) {
    if (command in state.responses) {
      const r = state.responses[command];
      if (r && 'error' in r) throw r.error;
      return clone(r ? r.value : null);
    }
    if (command === 'get_config') return clone(state.config);
    if (command === 'save_config_command') {
      state.config = clone(args.config);
      return null;
    }
    if (command === 'get_accounts') return { accounts: clone(state.config.accounts) };
    return null;
  }

  const invoke = (command, args = {}) => {
    state.calls.push({ command, args: clone(args) });
    if (state.hold.has(command)) {
      return new Promise((resolve, reject) => state.held.push({ command, resolve, reject }));
    }
    try {
      return Promise.resolve(answer(command, args));
    } catch (e) {
      return Promise.reject(e);
    }
  };
  const listen = (event, callback) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(callback);
    return () => listeners.get(event).delete(callback);
  };
  const emit = (event, payload_json) => {
    for (const cb of [...(listeners.get(event) || [])]) cb({ event, payload: JSON.parse(payload_json) });
  };
  const ready = () => {
    state.ready++;
    return Promise.resolve(null);
  };
  Object.defineProperty(window, '__QUENVAR__', { value: Object.freeze({ invoke, listen, ready, __emit: emit }) });

  window.__mock = {
    state,
    calls: (command) => state.calls.filter((c) => !command || c.command === command),
    emit: (event, payload) => emit(event, JSON.stringify(payload)),
    listening: (event) => (listeners.get(event) || new Set()).size,
    respond: (command, response) => {
      state.responses[command] = response;
    },
    // Settles the oldest held call of `command`.
    settle: (command, response) => {
      const i = state.held.findIndex((h) => h.command === command);
      if (i < 0) throw new Error(`no held call of ${command}`);
      const [h] = state.held.splice(i, 1);
      if ('error' in response) h.reject(response.error);
      else h.resolve(response.value);
    },
  };
}
