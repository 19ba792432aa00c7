#pragma once

// Starting a program that outlives this process (not a public header).

#include "base/result.hpp"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dorvex::platform::posix {

// Starts `program` with `args` (the first being its name) in a session of its own, with no signal
// blocked and SIGPIPE at its default, so that it outlives this process and its terminal. Returns 0
// or the error number. A program file that another thread's fork still holds open for writing is
// retried for a moment.
[[nodiscard]] int spawn_detached(const std::string& program, const std::vector<std::string>& args);

// The same start, reporting the child's process id (it leads a process group of its own).
[[nodiscard]] int spawn_in_own_session(const std::string& program, const std::vector<std::string>& args,
                                       pid_t& child);

// Starts the program as spawn_detached does and waits for it, at most `limit`: its exit status
// (128 + the signal's number when a signal ended it), or an error when it could not be started or
// did not end in time (it is then killed with its process group).
[[nodiscard]] result<int> run_and_wait(const std::string& program, const std::vector<std::string>& args,
                                       std::chrono::milliseconds limit);

} // namespace dorvex::platform::posix
