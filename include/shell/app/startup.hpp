#pragma once

#include "base/result.hpp"
#include "runtime/capability.hpp"
#include "runtime/window.hpp"

#include <string>

namespace dorvex::runtime {
class App;
}

namespace dorvex::shell {

struct ShellContext;

// The local sign-in page: its path among the embedded files, and its address, which the runtime
// gives in the one form its backends serve.
inline constexpr const char* sign_in_page_path = "/public.html";
[[nodiscard]] std::string sign_in_page_url();

// Installs the window-event handler, the command handler and the local capability of the build's
// access manifest (assembly, before the loop runs).
[[nodiscard]] result<> assemble(ShellContext& context, runtime::App& app);

// The setup hook: server origin, the two runtime capabilities, the sign-in page state, the main
// window with its set-up, and the update task. The first failing step ends it with that error.
[[nodiscard]] result<> setup(ShellContext& context, runtime::App& app);

// The main window as the shell builds it.
[[nodiscard]] runtime::WindowOptions main_window_options(ShellContext& context, runtime::App& app);

// The local capability: what the sign-in page in "main" may call.
[[nodiscard]] runtime::Capability local_capability();

// The message shown when start-up fails: "error while running <product>: <error>".
[[nodiscard]] std::string fatal_message(const std::string& product, const std::string& error_text);

} // namespace dorvex::shell
