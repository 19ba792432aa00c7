#pragma once

#include "shell/core/command.hpp"

namespace dorvex::shell {

CommandOutcome shell_login(ShellContext& context, runtime::App& app, const runtime::Invocation& call,
                           Arguments& args);
CommandOutcome shell_login_saved(ShellContext& context, runtime::App& app, const runtime::Invocation& call,
                                 Arguments& args);
CommandOutcome shell_saved_login(ShellContext& context, runtime::App& app, const runtime::Invocation& call,
                                 Arguments& args);
CommandOutcome shell_server_status(ShellContext& context, runtime::App& app, const runtime::Invocation& call,
                                   Arguments& args);

} // namespace dorvex::shell
