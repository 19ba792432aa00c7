#pragma once

// Text between the runtime's UTF-8 and the system's UTF-16, and the system's errors as ours, for the
// Windows backend.

#include "base/result.hpp"

#include <string>
#include <string_view>
#include <windows.h>

namespace dorvex::runtime::win32 {

// UTF-8 to UTF-16; ill-formed bytes become U+FFFD, so that a title or a message is never lost.
[[nodiscard]] std::wstring to_wide(std::string_view text);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
[[nodiscard]] std::string to_utf8(std::wstring_view text);
// `what`, with the calling thread's last error code.
[[nodiscard]] error to_error(std::string_view what, DWORD code = GetLastError());

} // namespace dorvex::runtime::win32
