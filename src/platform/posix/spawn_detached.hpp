#pragma once

// Starting a program that outlives this process (not a public header).

#include <string>
#include <vector>

namespace dorvex::platform::posix {

// Starts `program` with `args` (the first being its name) in a session of its own, with no signal
// blocked and SIGPIPE at its default, so that it outlives this process and its terminal. Returns 0
// or the error number. A program file that another thread's fork still holds open for writing is
// retried for a moment.
[[nodiscard]] int spawn_detached(const std::string& program, const std::vector<std::string>& args);

} // namespace dorvex::platform::posix
