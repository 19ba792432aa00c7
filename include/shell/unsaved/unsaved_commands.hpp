#pragma once

#include "runtime/window.hpp"
#include "shell/app/commands.hpp"

namespace dorvex::shell {

CommandOutcome shell_set_unsaved(ShellContext& context, runtime::App& app, const runtime::Invocation& call);
CommandOutcome shell_close_answer(ShellContext& context, runtime::App& app, const runtime::Invocation& call);
CommandOutcome shell_unsaved_items(ShellContext& context, runtime::App& app, const runtime::Invocation& call);

// The window-event handler of every window: the close guard, and the end of the program when
// "main" is destroyed.
runtime::Decision on_window_event(ShellContext& context, runtime::App& app,
                                  const runtime::WindowEvent& event);

} // namespace dorvex::shell
