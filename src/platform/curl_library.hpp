#pragma once

#include <cstddef>

namespace dorvex::platform {

// Starts libcurl once for the program (curl_global_init is not safe to race with other threads on
// every build), with memory functions that overwrite each block before it goes back to the
// allocator: libcurl keeps copies of what it is given and of what it builds from it (a proxy's user
// name and password, the header that carries them, a parsed address with its user information) and
// would free them as they were. False when the library could not start. Everything in this layer that
// calls libcurl asks first.
[[nodiscard]] bool curl_library_ready();

// How many bytes the block from malloc holds (at least what was asked for): the system's own answer,
// so that all of it is overwritten.
[[nodiscard]] std::size_t allocated_size(void* block) noexcept;

} // namespace dorvex::platform
