#pragma once

// The one place where the Windows code turns text between the program's UTF-8 and the system's
// UTF-16, and system error codes into the program's errors.

#include "base/result.hpp"

#include <string>
#include <string_view>

namespace dorvex::platform::win32 {

// UTF-8 to UTF-16. Ill-formed UTF-8 is refused: a name the user never typed must not reach a file
// or a dialog with characters silently replaced.
[[nodiscard]] result<std::wstring> widen(std::string_view text);

// UTF-8 to UTF-16 where a result is needed whatever the bytes (a path to try, a dialog's text):
// ill-formed sequences become U+FFFD. Empty for empty text or text too long for the system.
[[nodiscard]] std::wstring widen_lossy(std::string_view text);

// UTF-16 to UTF-8; unpaired surrogates (possible in file names) become U+FFFD.
[[nodiscard]] std::string narrow(std::wstring_view text);

// The system's message for a Win32 error code, after `what`, as an error of the given kind.
[[nodiscard]] error system_error(errc code, std::string_view what, unsigned long win32_code);

// The same for the calling thread's last error.
[[nodiscard]] error last_error(errc code, std::string_view what);

} // namespace dorvex::platform::win32
