#pragma once

#include <string>
#include <windows.h>

namespace dorvex::runtime::win32 {

// Converts a string the engine allocated to UTF-8 and frees it (CoTaskMemFree); null gives "".
[[nodiscard]] std::string take_engine_string(LPWSTR text);

} // namespace dorvex::runtime::win32
