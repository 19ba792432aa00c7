#include "wide_text.hpp"

#include "platform/paths.hpp"

#include <filesystem>
#include <objbase.h>

namespace dorvex::runtime::win32 {

// The platform's path conversions are the system's one UTF-8 ⇄ UTF-16 edge; text crosses it the
// same way here.
std::wstring to_wide(std::string_view text) {
    return platform::path_from_utf8(text).native();
}

std::string to_utf8(const wchar_t* text) {
    return text != nullptr ? platform::path_to_utf8(std::filesystem::path(text)) : std::string();
}

std::string take_engine_string(LPWSTR text) {
    auto out = to_utf8(text);
    CoTaskMemFree(text);
    return out;
}

} // namespace dorvex::runtime::win32
