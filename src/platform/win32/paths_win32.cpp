#include "platform/paths.hpp"

#include "win32_text.hpp"

namespace dorvex::platform {

std::filesystem::path path_from_utf8(std::string_view text) {
    // Ill-formed bytes still give a path (one that names no file the shell wrote).
    return std::filesystem::path(win32::widen_lossy(text));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    return win32::narrow(path.native());
}

} // namespace dorvex::platform
