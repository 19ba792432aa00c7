#pragma once

// This engine's glue between the page's bridge object (runtime/page_bridge.hpp) and the native side.
//
// The native message handler lives in a private script world that page code cannot reach. Its
// script, injected into every frame, forwards the calls that its own document raises and stamps
// each with what the page cannot forge: the frame's real origin and whether it is the top frame.
// Answers and the shell's events go back to the document as the events the page script listens for.
//
// What page code can and cannot see: the handler, the window's token and the stamping are out of
// its reach. The calls, their answers and the shell's events are not: they are DOM events on the
// document, so any script running in the page (a library it loads included) can listen to them
// and read every call's arguments, a password typed into the sign-in page too, and every answer,
// and can raise calls of its own, which count as the page's. A frame of the same origin can raise
// them on its parent's document as well; a frame of another origin cannot reach that document.
// The bridge decides who may call what; keeping the page's own scripts trustworthy is the page's
// part (the sign-in page admits only its own files).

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

// Raised in the private world of the top frame with the event's JSON as `detail`.
inline constexpr const char* emit_function =
    R"JS(document.dispatchEvent(new CustomEvent("dorvex:event", { detail }));)JS";

} // namespace dorvex::runtime::gtk
