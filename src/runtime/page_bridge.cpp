#include "runtime/page_bridge.hpp"

#include "base/placeholder.hpp"

namespace dorvex::runtime {
namespace {

// The page's side of the bridge. It keeps its own copies of what it uses (dispatchEvent,
// CustomEvent, JSON) so that page code that replaces them later cannot break or reroute its calls.
// That does not make the calls private: they and their answers travel as DOM events on the
// document, which any script in the page can listen to (see runtime/page_bridge.hpp).
constexpr std::string_view script = R"JS((() => {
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

} // namespace

// The view points at a literal, so it stays valid for the whole run. The script fits one run per
// document: `dorvexShell` is neither writable nor configurable, and defining it a second time
// throws.
std::string_view page_script() {
    return script;
}

// The result is the `answer` member of the message the script parses; the id that pairs it with
// its call is not part of it. `{true, 5}` becomes {"ok":true,"value":5} and resolves the promise
// with 5, while `ok` false rejects it with the value.
std::string answer_envelope(Answer answer) {
    // With the `replace` handler, bytes that are not valid UTF-8 become the replacement character.
    // The default handler would throw here, and the page's promise would get no answer from this
    // call.
    return dorvex::json{{"ok", answer.ok}, {"value", std::move(answer.value)}}.dump(
        -1, ' ', false, dorvex::json::error_handler_t::replace);
}

// A refusal takes the same road as a failed command, so the page sees a rejected promise whose
// reason is the plain text.
std::string refusal_envelope(std::string_view why) {
    return answer_envelope({false, std::string(why)});
}

std::string with_event_names(std::string_view text) {
    const auto literal = [](std::string_view name) { return "\"" + std::string(name) + "\""; };
    return fill_placeholder(fill_placeholder(fill_placeholder(text, "CALL_EVENT", literal(call_event)),
                                             "ANSWER_EVENT", literal(answer_event)),
                            "EVENT_EVENT", literal(event_event));
}

std::string event_envelope(const std::string& event, const dorvex::json& payload) {
    return dorvex::json{{"event", event}, {"payload", payload}}.dump(-1, ' ', false,
                                                                     dorvex::json::error_handler_t::replace);
}

} // namespace dorvex::runtime
