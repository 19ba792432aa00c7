/*
 * Declares a command body matching CommandBody.
 */
#pragma once

#include "shell/core/command.hpp"

namespace dorvex::shell {

// `args` stays non-const: Arguments::files() has no const overload.
CommandOutcome shell_save_files(ShellContext& context, runtime::App& app, const runtime::Invocation& call,
                                Arguments& args);

} // namespace dorvex::shell
