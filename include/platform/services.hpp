#pragma once

#include "base/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dorvex::platform {

using bytes = std::vector<std::uint8_t>;

// Sealing of secrets for the current user (the system's user-scoped data protection). A blob sealed
// for another user, or damaged, fails to unprotect.
class DataProtection {
public:
    virtual ~DataProtection() = default;
    [[nodiscard]] virtual result<bytes> protect(std::span<const std::uint8_t> plain) = 0;
    [[nodiscard]] virtual result<bytes> unprotect(std::span<const std::uint8_t> sealed) = 0;
};

// The shell's per-user folders and files.
class FileStore {
public:
    virtual ~FileStore() = default;
    // The per-user data folder (created, private to the user).
    [[nodiscard]] virtual result<std::filesystem::path> data_folder() = 0;
    // Replaces the file atomically: a reader (or a power cut) sees the old or the new content whole.
    [[nodiscard]] virtual result<> store_file(const std::filesystem::path& target,
                                              std::span<const std::uint8_t> data) = 0;
};

// Writes a file the user chose (a saved download) so that it is whole or not there: the content goes
// to a temporary beside it that is renamed over the target once complete. On failure an earlier file
// of that name is left byte for byte as it was. A replaced file keeps its permissions.
[[nodiscard]] result<> write_user_file(const std::filesystem::path& target,
                                       std::span<const std::uint8_t> data);

class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual std::chrono::steady_clock::time_point monotonic_now() = 0;
    [[nodiscard]] virtual std::chrono::system_clock::time_point system_now() = 0;
};

// Cryptographically secure random bytes.
[[nodiscard]] result<> random_bytes(std::span<std::uint8_t> out);

// The computer's name as the user knows it: COMPUTERNAME when set and valid UTF-8, else the
// system's own name for the computer, else "".
[[nodiscard]] std::string device_name();

// The environment variable COMPUTERNAME when it is set and valid UTF-8, else "".
[[nodiscard]] std::string computer_name_variable();

// The platform services the shell uses, bundled so that tests can swap any of them.
struct Services {
    DataProtection* protection = nullptr;
    FileStore* files = nullptr;
    Clock* clock = nullptr;
};

} // namespace dorvex::platform
