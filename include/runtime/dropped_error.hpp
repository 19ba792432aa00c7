#pragma once

#include <string_view>

namespace dorvex::runtime {

// Call only inside a `catch (...)` block, at a boundary no exception may cross (a C callback, a
// hook of the shell, a worker thread): writes one line on the standard error stream naming the
// place, so that a failure the boundary must swallow is still seen. The exception's own text is
// left out on purpose: it may quote what was being parsed, and that can be a password.
void report_dropped_error(std::string_view where) noexcept;

} // namespace dorvex::runtime
