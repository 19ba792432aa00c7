#pragma once

// Starting this program again, for a restart.

#include "base/result.hpp"

#include <string>
#include <vector>

namespace dorvex::platform {

// The absolute path of the running program. Read it at start-up: once an update has replaced the
// program's file, the running process no longer has a path to the new one. Empty when unknown.
[[nodiscard]] std::string own_program_path();

// Starts `program` with `args` (the program's own name first, as in argv) detached from this
// process. The caller must have given up everything that makes a start a second instance first.
[[nodiscard]] result<> start_program(const std::string& program, const std::vector<std::string>& args);

} // namespace dorvex::platform
