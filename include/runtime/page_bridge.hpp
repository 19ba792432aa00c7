#pragma once

// What a page sees of the command bridge, the same on every engine: the `window.dorvexShell`
// object and the texts that cross between the page and the shell.
//
// The page's script talks to the engine only through DOM events on its own document:
// - it raises `call_event` with the detail {"id": n, "body": "<call as JSON text>"};
// - the backend's own glue, which the page cannot see or reach (a private script world or its
//   engine's equivalent), stamps each call with what the engine attests about the calling frame,
//   hands it to the native side and answers with `answer_event`, detail {"id": n, "answer": <the
//   answer envelope>};
// - the shell's events arrive as `event_event` with the event envelope as detail.
// Only strings cross between the page's world and the glue.
//
// These events are visible to every script in the document, not only to the bridge object: any of
// them can read each call (its arguments included), each answer and each event, and raise calls
// that the shell takes for the page's own (a frame of the same origin can raise them on its
// parent's document too). What page code cannot do is reach the glue, forge the frame's origin or
// top-frame stamp, or have a frame of another origin raise calls on the top document.

#include "base/json.hpp"
#include "runtime/command.hpp"

#include <string>
#include <string_view>

namespace dorvex::runtime {

inline constexpr std::string_view call_event = "dorvex:call";
inline constexpr std::string_view answer_event = "dorvex:answer";
inline constexpr std::string_view event_event = "dorvex:event";

// A backend's glue script with CALL_EVENT, ANSWER_EVENT and EVENT_EVENT in it replaced by the names
// above as script string literals, so that no backend spells them itself.
[[nodiscard]] std::string with_event_names(std::string_view text);

// The script every backend injects into each top document before the page's own scripts run. It
// defines `window.dorvexShell` (invoke, listen, the window operations) and the drag-region
// behaviour, keeps the page's promises and listeners, and holds a few early events for listeners
// that come later.
[[nodiscard]] std::string_view page_script();

// The answer as the page's promise reads it: {"ok": true|false, "value": ...}. Text that is not
// valid UTF-8 is replaced rather than refused, so that every call gets its answer.
[[nodiscard]] std::string answer_envelope(Answer answer);
// A refusal by the glue itself (a call it could not attribute), in the same envelope.
[[nodiscard]] std::string refusal_envelope(std::string_view why);
// An event as the page's listeners receive it: {"event": name, "payload": ...}. Text that is not
// valid UTF-8 is replaced, as in answers, so that sending an event never throws.
[[nodiscard]] std::string event_envelope(const std::string& event, const dorvex::json& payload);

} // namespace dorvex::runtime
