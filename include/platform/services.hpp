#pragma once

#include "base/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dorvex::platform {

using bytes = std::vector<std::uint8_t>;

// Every path and file name below is UTF-8 text (see platform/paths.hpp). Implementations are used
// from several worker threads at once and must be safe for that; none of them throws.

// Sealing of secrets for the current user (the system's user-scoped data protection). A blob sealed
// for another user, or damaged, fails to unprotect.
class DataProtection {
public:
    virtual ~DataProtection() = default;
    [[nodiscard]] virtual result<bytes> protect(std::span<const std::uint8_t> plain) = 0;
    [[nodiscard]] virtual result<bytes> unprotect(std::span<const std::uint8_t> sealed) = 0;
};

// What reading a small file found. `absent` only when the file is not there; a file that exists but
// cannot be read (no permission, no descriptors left, a failing disk, an untrusted folder) is
// `failed`, so that callers never take it for a missing one.
enum class ReadStatus { read, absent, too_large, failed };

struct FileContent {
    ReadStatus status = ReadStatus::failed;
    bytes content; // only for `read`
};

// The shell's own files, each named by its plain file name ("device.key") in the per-user data
// folder. A name never holds a separator; the store alone knows where the folder is.
class FileStore {
public:
    virtual ~FileStore() = default;
    // Where the data folder is. Fails when there is none for this user or when it is not private to
    // the user; a folder that does not exist yet is fine (the first store creates it).
    [[nodiscard]] virtual result<std::string> data_folder() = 0;
    // The whole file when it holds at most `limit` bytes. A longer file is not read at all
    // (`too_large`): a huge one must not exhaust the memory before it is found unusable.
    [[nodiscard]] virtual FileContent read_file(std::string_view name, std::size_t limit) = 0;
    // Replaces the file atomically: a reader (or a power cut) sees the old or the new content whole.
    // A killed writer's leftovers of an earlier store of the same name are cleaned up.
    [[nodiscard]] virtual result<> store_file(std::string_view name, std::span<const std::uint8_t> data) = 0;
    // Removes the file; succeeds when it is not there afterwards (an absent file included).
    [[nodiscard]] virtual result<> remove_file(std::string_view name) = 0;
    // Renames `name` to `aside`, replacing what `aside` held. Fails, leaving both as they were, when
    // the rename cannot happen (`name` absent, `aside` a folder, ...).
    [[nodiscard]] virtual result<> set_aside(std::string_view name, std::string_view aside) = 0;
};

// Files the user chose in the save dialog.
class UserFiles {
public:
    virtual ~UserFiles() = default;
    // Writes the file so that it is whole or not there: the content goes to a temporary beside it
    // that is renamed over the target once complete. On failure an earlier file of that name is left
    // byte for byte as it was. A replaced file keeps its permissions; a link is written through.
    // Only a regular file (or none) is replaced: a device or a pipe is refused.
    [[nodiscard]] virtual result<> write_file(std::string_view path, std::span<const std::uint8_t> data) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual std::chrono::steady_clock::time_point monotonic_now() = 0;
    [[nodiscard]] virtual std::chrono::system_clock::time_point system_now() = 0;
};

// Cryptographically secure random bytes.
[[nodiscard]] result<> random_bytes(std::span<std::uint8_t> out);

// The computer's name as the user knows it, always valid UTF-8 (it goes into JSON the server
// parses): COMPUTERNAME when set and valid, else the system's own name for the computer when that
// is valid, else "".
[[nodiscard]] std::string device_name();

// The environment variable COMPUTERNAME when it is set and valid UTF-8, else "".
[[nodiscard]] std::string computer_name_variable();

class ProxyResolver;

// The platform services the shell uses, bundled so that tests can swap any of them. References:
// every service is always there; whoever builds the bundle keeps the services alive longer.
struct Services {
    DataProtection& protection;
    FileStore& files;
    UserFiles& user_files;
    Clock& clock;
    // The system's proxy decision for the shell's own requests. Tests that bring none leave libcurl
    // to the proxy environment variables, which on a test machine say "direct".
    ProxyResolver* proxies = nullptr;
};

} // namespace dorvex::platform
