#pragma once

#include "base/result.hpp"

#include <string>

namespace dorvex::runtime {
class App;
}

namespace dorvex::shell {

struct ShellContext;

// Installs the window-event handler, the command handler and the local capability of the build's
// access manifest (assembly, before the loop runs).
[[nodiscard]] result<> assemble(ShellContext& context, runtime::App& app);

// The setup hook: server origin, the two runtime capabilities, the sign-in page state, the main
// window with its set-up, and the update task. The first failing step ends it with that error.
[[nodiscard]] result<> setup(ShellContext& context, runtime::App& app);

// The message shown when start-up fails: "error while running <product>: <error>".
[[nodiscard]] std::string fatal_message(const std::string& product, const std::string& error_text);

} // namespace dorvex::shell
