// Stand-in page until the real front end is built: a title bar the frameless window can be
// moved and closed with, the version, and the ready signal that shows the window.
const bridge = window.__QUENVAR__;
if (bridge) {
  document.getElementById("bar").addEventListener("mousedown", (e) => {
    if (e.button === 0 && e.target.id !== "minimize" && e.target.id !== "close") {
      bridge.invoke("plugin:window|start_dragging");
    }
  });
  document.getElementById("minimize").addEventListener("click", () => bridge.invoke("plugin:window|minimize"));
  document.getElementById("close").addEventListener("click", () => bridge.invoke("plugin:window|close"));
  bridge.invoke("plugin:app|version").then((v) => {
    document.getElementById("version").textContent = "v" + v;
  });
  // The page is drawn once this module has run; a hidden window gets no animation frames, so
  // waiting for one would leave it hidden until the shell's fallback.
  bridge.ready();
}
