#pragma once

#include "shell/core/command.hpp"
#include "shell/signin/device_key.hpp"
#include "shell/signin/saved_login.hpp"
#include "shell/signin/sign_in.hpp"

namespace dorvex::shell {

// The one place where the sign-in's own failures become the page's catalogue codes: the server's
// codes pass through unchanged, every device-key failure is "shell.device_key", a saved login that
// cannot be had is "shell.no_saved_login" (or "shell.device_key" without a data folder), and what
// makes no sense is "error.unknown".
[[nodiscard]] CommandError page_error(const SignInError& error);
[[nodiscard]] CommandError page_error(DeviceKeyError error);
[[nodiscard]] CommandError page_error(SavedLoginError error);

CommandOutcome shell_login(ShellContext& context, runtime::App& app, const runtime::Invocation& call,
                           Arguments& args);
CommandOutcome shell_login_saved(ShellContext& context, runtime::App& app, const runtime::Invocation& call,
                                 Arguments& args);
CommandOutcome shell_saved_login(ShellContext& context, runtime::App& app, const runtime::Invocation& call,
                                 Arguments& args);
CommandOutcome shell_server_status(ShellContext& context, runtime::App& app, const runtime::Invocation& call,
                                   Arguments& args);

} // namespace dorvex::shell
