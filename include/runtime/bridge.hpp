#pragma once

#include "runtime/command.hpp"

#include <cstddef>
#include <string>

namespace dorvex::runtime {

class App;

// A message from a page's bridge object. `body` is what the page sent; everything else is what the
// engine knows about the sender, which the page cannot forge. Backends must fill `origin` and
// `top_frame` from what their engine attests for the calling frame (never from anything the page's
// own script can set or reach) and `label` from the window the calling document belongs to, not
// from whichever view the engine happened to deliver the message to.
struct PageMessage {
    std::string label;  // the web view (and window) it came from
    std::string origin; // the calling frame's origin, e.g. "https://host:8443" or "dorvex://localhost"
    bool top_frame = false;
    std::string body; // JSON: {"kind":"invoke","cmd":...,"args":{...}} | {"kind":"window","op":...} |
                      // {"kind":"listen","event":...}
};

// The largest page message the bridge takes, checked on the raw text before anything is parsed: it
// fits the files a page hands over to be saved (base64, about 48 MB of file content).
inline constexpr std::size_t max_page_message_bytes = 64u * 1024u * 1024u;

// Admits or refuses a page's call and dispatches it: the command handler for commands, the window
// for window operations. Runs on the window thread; the answer goes through the responder exactly
// once (tasks answer later from their own threads). Nothing a page sends can make it throw.
void handle_page_message(App& app, const PageMessage& message, Responder responder);

// The core permission a window operation needs ("minimize" -> "core:window:allow-minimize").
[[nodiscard]] std::string window_operation_permission(std::string_view operation);

} // namespace dorvex::runtime
