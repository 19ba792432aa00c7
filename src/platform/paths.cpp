#include "platform/paths.hpp"

namespace dorvex::platform {

// Built on the conversion pair, so each platform's own separators apply.
std::string file_name_of(std::string_view path) {
    return path_to_utf8(path_from_utf8(path).filename());
}

} // namespace dorvex::platform
