// The page's bridge to the launcher, injected into every page of the application origin before
// the page's own scripts run:
//
//   await window.__QUENVAR__.invoke("get_config")               // resolves with the JSON result
//   await window.__QUENVAR__.invoke("launch_game", {instanceId}) // rejects with the error text
//   const stop = window.__QUENVAR__.listen("launch-progress", (e) => use(e.payload));
//   await window.__QUENVAR__.ready()       // after the first render: shows the window (call it
//                                          // directly; a hidden window gets no animation frames)
//
// Built-in operations go through invoke too: invoke("plugin:window|minimize").
// A Uint8Array or ArrayBuffer as arguments is sent as a bytes payload.

#include <nlohmann/json.hpp>

#include "src/shell/shell.h"

namespace quenvar {

std::string bridge_script(std::string_view call_key) {
  std::string key = nlohmann::json(std::string(call_key)).dump();
  std::string base = nlohmann::json(std::string(kIpcBase)).dump();
  std::string header = nlohmann::json(std::string(kCallKeyHeader)).dump();
  return R"JS((() => {
  const key = )JS" + key + R"JS(;
  const base = )JS" + base + R"JS(;
  const keyHeader = )JS" + header + R"JS(;
  const listeners = new Map();
  let nextId = 1;
  const invoke = async (command, args = {}) => {
    const bytes = args instanceof Uint8Array || args instanceof ArrayBuffer;
    const response = await fetch(base + encodeURIComponent(command), {
      method: "POST",
      headers: {[keyHeader]: key, "Content-Type": bytes ? "application/octet-stream" : "application/json"},
      body: bytes ? args : JSON.stringify(args ?? {}),
    });
    const text = await response.text();
    const value = text === "" ? null : JSON.parse(text);
    if (response.ok) return value;
    throw value;
  };
  const listen = (event, callback) => {
    const id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, callback);
    return () => { listeners.get(event)?.delete(id); };
  };
  const emit = (event, payloadJson) => {
    const targets = listeners.get(event);
    if (!targets) return;
    const payload = JSON.parse(payloadJson);
    for (const callback of [...targets.values()]) {
      try { callback({event, payload}); } catch (e) { console.error(e); }
    }
  };
  const ready = () => invoke("plugin:window|ready");
  Object.defineProperty(window, "__QUENVAR__", {
    value: Object.freeze({invoke, listen, ready, __emit: emit}),
    writable: false, configurable: false, enumerable: false,
  });
})();
)JS";
}

}  // namespace quenvar
