#pragma once

#include "shell/core/command.hpp"

namespace dorvex::shell {

// {"version": ..., "deviceName": ...}
CommandOutcome shell_info(ShellContext& context, runtime::App& app, const runtime::Invocation& call,
                          Arguments& args);

} // namespace dorvex::shell
