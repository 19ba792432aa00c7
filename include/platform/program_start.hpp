#pragma once

// Starting this program again, for a restart.

#include "base/result.hpp"

#include <string>
#include <vector>

namespace dorvex::platform {

// The program's arguments, its own name first, as UTF-8. POSIX: argv as it came. Windows: the
// wide command line (GetCommandLineW) split as the C runtime splits it, so that a name or path in any
// script survives, whatever the system's code page; `argc` and `argv` are not read there.
[[nodiscard]] std::vector<std::string> program_arguments(int argc, char** argv);

// The absolute path of the running program. Read it at start-up: once an update has replaced the
// program's file, the running process no longer has a path to the new one. Empty when unknown.
[[nodiscard]] std::string own_program_path();

// Starts `program` with `args` (the program's own name first, as in argv) detached from this
// process. The caller must have given up everything that makes a start a second instance first.
[[nodiscard]] result<> start_program(const std::string& program, const std::vector<std::string>& args);

} // namespace dorvex::platform
