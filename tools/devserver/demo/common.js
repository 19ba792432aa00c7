// Helpers shared by the demo pages: the program's bridge, file contents and keyboard shortcuts.
"use strict";

const demo = (() => {
  const shell = window.dorvexShell;

  // The program rejects with {code, params}; anything else is shown as it came.
  function describe(rejection) {
    if (rejection && typeof rejection === "object" && typeof rejection.code === "string") return rejection.code;
    return String(rejection);
  }

  async function invoke(command, args = {}) {
    if (!shell) throw { code: "demo.no_shell" };
    return shell.invoke(command, args);
  }

  function listen(event, handler) {
    if (shell) shell.listen(event, handler);
  }

  // Standard base64 of the text's UTF-8 bytes, as the save command expects.
  function base64(text) {
    let binary = "";
    for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
    return btoa(binary);
  }

  function log(message) {
    const list = document.getElementById("log");
    if (!list) return;
    const item = document.createElement("li");
    item.textContent = `${new Date().toLocaleTimeString()} ${message}`;
    list.prepend(item);
  }

  // Alt+key shortcuts, so that every action can be reached from the keyboard alone.
  function shortcuts(table) {
    document.addEventListener("keydown", (event) => {
      if (!event.altKey || event.ctrlKey || event.metaKey) return;
      const action = table[event.key.toLowerCase()];
      if (!action) return;
      event.preventDefault();
      action();
    });
  }

  function onClick(id, action) {
    document.getElementById(id).addEventListener("click", action);
  }

  // The title bar's buttons act on the program's window through the bridge.
  function windowButtons() {
    const buttons = { "window-minimize": "minimize", "window-maximize": "toggleMaximize", "window-close": "close" };
    for (const [id, operation] of Object.entries(buttons)) {
      const button = document.getElementById(id);
      if (!button) continue;
      if (!shell) {
        button.disabled = true;
        continue;
      }
      button.addEventListener("click", () =>
        shell[operation]().catch((rejection) => log(`${operation} failed: ${describe(rejection)}`)),
      );
    }
  }

  if (!shell) document.getElementById("no-shell").hidden = false;
  windowButtons();
  return { shell, describe, invoke, listen, base64, log, shortcuts, onClick };
})();
