#pragma once

#include "runtime/window.hpp"

namespace dorvex::runtime {
class App;
}

namespace dorvex::shell {

struct ShellContext;

// The main window as the shell builds it.
[[nodiscard]] runtime::WindowOptions main_window_options(ShellContext& context, runtime::App& app);

} // namespace dorvex::shell
