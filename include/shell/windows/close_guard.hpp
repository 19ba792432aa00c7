#pragma once

#include "runtime/window.hpp"

namespace dorvex::runtime {
class App;
}

namespace dorvex::shell {

struct ShellContext;

// The window-event handler of every window: the close guard, and the end of the program when
// "main" is destroyed.
runtime::Decision on_window_event(ShellContext& context, runtime::App& app,
                                  const runtime::WindowEvent& event);

} // namespace dorvex::shell
