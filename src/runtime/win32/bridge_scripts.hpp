#pragma once

// This engine's glue between the page's bridge object (runtime/page_bridge.hpp) and the native side.
//
// The engine has no script world the page cannot reach, so the glue attests nothing: it only relays
// the page's calls to the native side and the native side's answers and events back as DOM events.
// Who sent a call (the frame's origin, whether it is the top frame) comes from the engine's own
// message event, never from the message. The glue runs in every frame; the page's bridge object only
// in the top one.

#include <string_view>

namespace dorvex::runtime::win32 {

inline constexpr std::string_view glue_script = R"JS((() => {
  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  const post = webview.postMessage.bind(webview);
  const doc = document;
  const dispatch = doc.dispatchEvent.bind(doc);
  const Custom = CustomEvent;
  doc.addEventListener("dorvex:call", (event) => {
    let request;
    try {
      request = JSON.parse(String(event.detail));
    } catch {
      return;
    }
    if (!request || !Number.isSafeInteger(request.id) || typeof request.body !== "string") return;
    post(JSON.stringify({ id: request.id, body: request.body }));
  });
  webview.addEventListener("message", (event) => {
    const message = event.data;
    if (!message || typeof message.detail !== "string") return;
    if (message.kind === "answer") dispatch(new Custom("dorvex:answer", { detail: message.detail }));
    else if (message.kind === "event") dispatch(new Custom("dorvex:event", { detail: message.detail }));
  });
  // Events the shell holds for this document go once it says it is there.
  if (window === window.top) post(JSON.stringify({ ready: true }));
})();
)JS";

// Wraps the page's bridge object so that only top documents define it.
inline constexpr std::string_view top_only_prefix = "if (window === window.top) {\n";
inline constexpr std::string_view top_only_suffix = "\n}\n";

} // namespace dorvex::runtime::win32
