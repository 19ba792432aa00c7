#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace dorvex::platform {

// Paths cross between the shell and the platform as UTF-8 text. These two functions are the only
// conversions between that text and the system's own form of a path; the platform's services call
// them at their edge, and nothing outside the platform builds a std::filesystem::path.
//
// Each platform defines them in its own source:
// - POSIX: a path is a string of bytes. The text passes unchanged both ways, so a name that is not
//   valid UTF-8 (an old file system, say) keeps its bytes and still names the same file.
// - Windows: paths are UTF-16. The text is converted from and to UTF-8; an ill-formed sequence on
//   either side becomes U+FFFD (such a path names no file the shell wrote).
// Neither function fails or throws.
[[nodiscard]] std::filesystem::path path_from_utf8(std::string_view text);
[[nodiscard]] std::string path_to_utf8(const std::filesystem::path& path);

// The last component of a path given as UTF-8 text (the file name), or "" when the path ends in a
// separator. Separators are the system's own ('/' on POSIX; '\' and '/' on Windows).
[[nodiscard]] std::string file_name_of(std::string_view path);

} // namespace dorvex::platform
