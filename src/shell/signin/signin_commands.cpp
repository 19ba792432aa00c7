#include "shell/signin/signin_commands.hpp"

// FIXME: the sign-in commands answer the generic error until the sign-in client lands.

namespace dorvex::shell {

CommandOutcome shell_login(ShellContext&, runtime::App&, const runtime::Invocation&) {
    return std::unexpected(command_error(code_unknown));
}
CommandOutcome shell_login_saved(ShellContext&, runtime::App&, const runtime::Invocation&) {
    return std::unexpected(command_error(code_unknown));
}
CommandOutcome shell_saved_login(ShellContext&, runtime::App&, const runtime::Invocation&) { return json(nullptr); }
CommandOutcome shell_server_status(ShellContext&, runtime::App&, const runtime::Invocation&) { return json(false); }

} // namespace dorvex::shell
