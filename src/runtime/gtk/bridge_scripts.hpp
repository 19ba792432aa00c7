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

#include "runtime/page_bridge.hpp"

#include <string>

namespace dorvex::runtime::gtk {

inline constexpr const char* bridge_world = "dorvex-shell";
inline constexpr const char* bridge_handler = "dorvex";
// A committed top document's glue says through this handler (a message without content or
// answer) that it has started: the shell hands it its token then. Handed at the commit instead,
// before the document's scripts ran, the engine first sets up the private world of a document it
// has only begun, which held the page back by about 10 ms on every load.
inline constexpr const char* started_handler = "dorvexStarted";

// The glue's script, with the page's event names (runtime/page_bridge.hpp) written in.
[[nodiscard]] const std::string& world_script();

// Run in the private world of a committed top document: gives it its window's token.
inline constexpr const char* identify_function = R"JS(globalThis.dorvexIdentify?.(token);)JS";

// Raised in the private world of the top frame with the event's JSON as `detail`.
[[nodiscard]] const std::string& emit_function();

} // namespace dorvex::runtime::gtk
