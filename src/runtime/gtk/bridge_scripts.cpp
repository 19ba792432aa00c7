#include "bridge_scripts.hpp"

#include "base/placeholder.hpp"

#include <string_view>

namespace dorvex::runtime::gtk {
namespace {

// The glue's script before the names it shares with the native side and the page script are
// written in for HANDLER, STARTED, CALL_EVENT and ANSWER_EVENT.
constexpr std::string_view world_template = R"JS((() => {
  const handler = window.webkit.messageHandlers[HANDLER];
  const started = window.webkit.messageHandlers[STARTED];
  const isTop = window === window.top;
  // Pages opened by a page share its content manager in the engine, so a message alone does not
  // tell which window sent it. The shell hands each top document its window's token once this
  // script has said that the document started; calls made before that wait for it. Frames get no
  // token: their calls go out at once and are refused.
  let token = null;
  const waiting = [];
  const answer = (id, text) => document.dispatchEvent(
      new CustomEvent(ANSWER_EVENT, { detail: '{"id":' + id + ',"answer":' + text + "}" }));
  const send = (request) => handler.postMessage({ token, origin: location.origin, top: isTop, body: request.body }).then(
      (text) => answer(request.id, String(text)),
      (error) => answer(request.id, JSON.stringify({ ok: false, value: String((error && error.message) || error) })));
  if (isTop) {
    globalThis.dorvexIdentify = (value) => {
      token = String(value);
      for (const request of waiting.splice(0)) send(request);
    };
    started.postMessage(null);
  }
  document.addEventListener(CALL_EVENT, (event) => {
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

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

} // namespace

const std::string& world_script() {
    static const std::string script =
        with_event_names(fill_placeholder(fill_placeholder(world_template, "HANDLER", quoted(bridge_handler)),
                                          "STARTED", quoted(started_handler)));
    return script;
}

const std::string& emit_function() {
    static const std::string function =
        with_event_names("document.dispatchEvent(new CustomEvent(EVENT_EVENT, { detail }));");
    return function;
}

} // namespace dorvex::runtime::gtk
