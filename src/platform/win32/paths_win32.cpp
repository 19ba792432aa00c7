#include "platform/paths.hpp"

#include "win32_text.hpp"

#include <climits>
#include <windows.h>

namespace dorvex::platform {

std::filesystem::path path_from_utf8(std::string_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    // Without MB_ERR_INVALID_CHARS an ill-formed sequence becomes U+FFFD instead of failing, so
    // the conversion always gives a path (one that names no file the shell wrote).
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    if (units <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), units);
    return std::filesystem::path(std::move(wide));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    return win32::narrow(path.native());
}

} // namespace dorvex::platform
