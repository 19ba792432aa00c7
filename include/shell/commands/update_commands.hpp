#pragma once

#include "shell/core/command.hpp"

namespace dorvex::shell {

CommandOutcome shell_update_state(ShellContext& context, runtime::App& app, const runtime::Invocation& call,
                                  Arguments& args);

// Starts the update task on the worker pool and returns at once.
void start_update_task(ShellContext& context, runtime::App& app);

} // namespace dorvex::shell
