#pragma once

// The two scripts of the command bridge.
//
// The native message handler lives in a private script world that page code cannot see. Its script,
// injected into every frame, forwards calls that its own document raises as "dorvex:call" events and
// stamps each with what the page cannot forge: the frame's real origin and whether it is the top
// frame. Answers go back to the document as "dorvex:answer" events, and the shell's events as
// "dorvex:event" events. Only strings cross between the worlds.
//
// The page's bridge object, `window.dorvexShell`, is injected into top frames only; it raises those
// events and keeps the page's promises and listeners. It also carries the drag-region behaviour.

namespace dorvex::runtime::gtk {

inline constexpr const char* bridge_world = "dorvex-shell";
inline constexpr const char* bridge_handler = "dorvex";

inline constexpr const char* world_script = R"JS((() => {
  const handler = window.webkit.messageHandlers.dorvex;
  const isTop = window === window.top;
  // Pages opened by a page share its content manager in the engine, so a message alone does not
  // tell which window sent it. The shell hands each top document its window's token once the
  // document is committed; calls made before that wait for it. Frames get no token: their calls
  // go out at once and are refused.
  let token = null;
  const waiting = [];
  const answer = (id, text) => document.dispatchEvent(
      new CustomEvent("dorvex:answer", { detail: '{"id":' + id + ',"answer":' + text + "}" }));
  const send = (request) => handler.postMessage({ token, origin: location.origin, top: isTop, body: request.body }).then(
      (text) => answer(request.id, String(text)),
      (error) => answer(request.id, JSON.stringify({ ok: false, value: String((error && error.message) || error) })));
  if (isTop) {
    globalThis.dorvexIdentify = (value) => {
      token = String(value);
      for (const request of waiting.splice(0)) send(request);
    };
  }
  document.addEventListener("dorvex:call", (event) => {
    let request;
    try {
      request = JSON.parse(String(event.detail));
    } catch {
      return;
    }
    if (!request || !Number.isSafeInteger(request.id) || typeof request.body !== "string") return;
    if (isTop && token === null) waiting.push(request);
    else send(request);
  });
})();)JS";

// Run in the private world of a committed top document: gives it its window's token.
inline constexpr const char* identify_function = R"JS(globalThis.dorvexIdentify?.(token);)JS";

inline constexpr const char* page_script = R"JS((() => {
  const doc = document;
  const dispatch = doc.dispatchEvent.bind(doc);
  const Custom = CustomEvent;
  const { parse, stringify } = JSON;
  const pending = new Map();
  const listeners = new Map();
  const early = [];
  let next = 0;

  const call = (body) => new Promise((resolve, reject) => {
    const id = ++next;
    pending.set(id, { resolve, reject });
    dispatch(new Custom("dorvex:call", { detail: stringify({ id, body: stringify(body) }) }));
  });
  const deliver = (handler, payload) => {
    try {
      handler(payload);
    } catch (error) {
      setTimeout(() => { throw error; });
    }
  };

  doc.addEventListener("dorvex:answer", (event) => {
    let message;
    try {
      message = parse(String(event.detail));
    } catch {
      return;
    }
    const waiting = pending.get(message.id);
    if (!waiting) return;
    pending.delete(message.id);
    const answer = message.answer;
    if (answer && answer.ok === true) waiting.resolve(answer.value);
    else waiting.reject(answer ? answer.value : "no answer");
  });

  // Events that arrive before the page listens for them wait (a few of them) for their listener.
  doc.addEventListener("dorvex:event", (event) => {
    let message;
    try {
      message = parse(String(event.detail));
    } catch {
      return;
    }
    const handlers = listeners.get(message.event);
    if (handlers && handlers.size > 0) {
      for (const handler of [...handlers]) deliver(handler, message.payload);
      return;
    }
    early.push(message);
    if (early.length > 64) early.shift();
  });

  const listen = (name, handler) => {
    const event = String(name);
    if (typeof handler !== "function") throw new TypeError("listen: the handler must be a function");
    let handlers = listeners.get(event);
    if (!handlers) listeners.set(event, (handlers = new Set()));
    handlers.add(handler);
    call({ kind: "listen", event }).catch(() => handlers.delete(handler));
    queueMicrotask(() => {
      for (let i = 0; i < early.length; ) {
        if (early[i].event === event && handlers.has(handler)) deliver(handler, early.splice(i, 1)[0].payload);
        else i += 1;
      }
    });
    let active = true;
    return () => {
      if (!active) return;
      active = false;
      handlers.delete(handler);
      call({ kind: "unlisten", event }).catch(() => {});
    };
  };

  const windowOperation = (op) => call({ kind: "window", op });
  const shell = Object.freeze({
    invoke: (cmd, args) => call({ kind: "invoke", cmd: String(cmd), args: args === undefined ? {} : args }),
    listen,
    minimize: () => windowOperation("minimize"),
    toggleMaximize: () => windowOperation("toggleMaximize"),
    close: () => windowOperation("close"),
    isMaximized: () => windowOperation("isMaximized"),
    startDragging: () => windowOperation("startDragging"),
  });
  Object.defineProperty(window, "dorvexShell", { value: shell, enumerable: false, configurable: false, writable: false });

  // The drag-region marker acts on the marked element itself, not on its children: a left press
  // there moves the window, a double click toggles maximize.
  doc.addEventListener("mousedown", (event) => {
    const target = event.target;
    if (event.button !== 0 || !(target instanceof Element) || !target.hasAttribute("data-drag-region")) return;
    event.preventDefault();
    windowOperation(event.detail === 2 ? "toggleMaximize" : "startDragging").catch(() => {});
  }, true);
})();)JS";

// Raised in the private world of the top frame with the event's JSON as `detail`.
inline constexpr const char* emit_function =
    R"JS(document.dispatchEvent(new CustomEvent("dorvex:event", { detail }));)JS";

} // namespace dorvex::runtime::gtk
