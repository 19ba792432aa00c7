#pragma once

#include <string>
#include <string_view>
#include <windows.h>

namespace dorvex::runtime::win32 {

// UTF-8 to UTF-16 and back for the engine's strings (ill-formed input becomes U+FFFD).
[[nodiscard]] std::wstring to_wide(std::string_view text);
[[nodiscard]] std::string to_utf8(const wchar_t* text);
// Converts a string the engine allocated and frees it (CoTaskMemFree); null gives "".
[[nodiscard]] std::string take_engine_string(LPWSTR text);

} // namespace dorvex::runtime::win32
