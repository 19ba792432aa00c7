#include "bridge_scripts.hpp"

#include <string_view>

namespace dorvex::runtime::win32 {
namespace {

// The glue's script before the page's event names are written in for CALL_EVENT, ANSWER_EVENT and
// EVENT_EVENT.
constexpr std::string_view glue_template = R"JS((() => {
  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  const post = webview.postMessage.bind(webview);
  const doc = document;
  const dispatch = doc.dispatchEvent.bind(doc);
  const Custom = CustomEvent;
  doc.addEventListener(CALL_EVENT, (event) => {
    let request;
    try {
      request = JSON.parse(String(event.detail));
    } catch {
      return;
    }
    if (!request || !Number.isSafeInteger(request.id) || typeof request.body !== "string") return;
    // The view reads "<id>:<call>" and nothing else.
    post(request.id + ":" + request.body);
  });
  webview.addEventListener("message", (event) => {
    const message = event.data;
    if (!message || typeof message.detail !== "string") return;
    if (message.kind === "answer") dispatch(new Custom(ANSWER_EVENT, { detail: message.detail }));
    else if (message.kind === "event") dispatch(new Custom(EVENT_EVENT, { detail: message.detail }));
  });
  // Events the shell holds for this document go once it says it is there.
  if (window === window.top) post("ready");
})();
)JS";

} // namespace

const std::string& glue_script() {
    static const std::string script = with_event_names(glue_template);
    return script;
}

} // namespace dorvex::runtime::win32
