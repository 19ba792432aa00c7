#include "shell/files/save_files_command.hpp"

// FIXME: saving files answers the generic error until the save-files job lands.

namespace dorvex::shell {

CommandOutcome shell_save_files(ShellContext&, runtime::App&, const runtime::Invocation&) {
    return std::unexpected(command_error(code_unknown));
}

} // namespace dorvex::shell
