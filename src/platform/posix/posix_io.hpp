#pragma once

// Small POSIX file helpers shared by the platform's own implementation files (not a public header).

#include "base/result.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace dorvex::platform::posix {

// "<what>: <system error text>" for the current errno.
[[nodiscard]] std::string errno_text(std::string_view what, int error_number);

// An XDG base folder: the variable when it names an absolute path, else $HOME (or the password
// database's home) joined with the fallback, e.g. ".local/share".
[[nodiscard]] result<std::filesystem::path> xdg_folder(const char* variable, std::string_view fallback);

// Creates the folder and every missing ancestor; the folders created here are private (0700).
[[nodiscard]] result<> make_private_folders(const std::filesystem::path& folder);

// Writes all bytes to the descriptor, retrying short writes and interrupted calls.
[[nodiscard]] result<> write_all(int fd, std::span<const std::uint8_t> data,
                                 const std::filesystem::path& path);

// Flushes a folder's entries (a rename in it) to the disk. File systems that cannot sync a folder
// are accepted as they are.
[[nodiscard]] result<> sync_folder(const std::filesystem::path& folder);

} // namespace dorvex::platform::posix
