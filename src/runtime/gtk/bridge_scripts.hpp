#pragma once

// This engine's glue between the page's bridge object (runtime/page_bridge.hpp) and the native side.
//
// The native message handler lives in a private script world that page code cannot see. Its script,
// injected into every frame, forwards the calls that its own document raises and stamps each with
// what the page cannot forge: the frame's real origin and whether it is the top frame. Answers and
// the shell's events go back to the document as the events the page script listens for.

#include "runtime/page_bridge.hpp"

#include <string>

namespace dorvex::runtime::gtk {

inline constexpr const char* bridge_world = "dorvex-shell";
inline constexpr const char* bridge_handler = "dorvex";

// The glue's script, with the page's event names (runtime/page_bridge.hpp) written in.
[[nodiscard]] const std::string& world_script();

// Run in the private world of a committed top document: gives it its window's token.
inline constexpr const char* identify_function = R"JS(globalThis.dorvexIdentify?.(token);)JS";

// Raised in the private world of the top frame with the event's JSON as `detail`.
[[nodiscard]] const std::string& emit_function();

} // namespace dorvex::runtime::gtk
