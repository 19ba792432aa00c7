#pragma once

// This engine's glue between the page's bridge object (runtime/page_bridge.hpp) and the native side.
//
// The engine has no script world the page cannot reach, so the glue attests nothing: it only relays
// the page's calls to the native side and the native side's answers and events back as DOM events.
// Who sent a call (the frame's origin, whether it is the top frame) comes from the engine's own
// message event, never from the message. The glue runs in every frame; the page's bridge object only
// in the top one.

#include "runtime/page_bridge.hpp"

#include <string>
#include <string_view>

namespace dorvex::runtime::win32 {

// The glue's script, with the page's event names (runtime/page_bridge.hpp) written in.
[[nodiscard]] const std::string& glue_script();

// Wraps the page's bridge object so that only top documents define it.
inline constexpr std::string_view top_only_prefix = "if (window === window.top) {\n";
inline constexpr std::string_view top_only_suffix = "\n}\n";

} // namespace dorvex::runtime::win32
