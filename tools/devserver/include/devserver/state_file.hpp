#pragma once

// The server's mutable state on disk: the accounts file in the data folder, created from the
// committed seed on first start, written atomically in the background after every change, and a
// lock that keeps the administration commands away while a server owns the folder.

#include "base/json.hpp"
#include "base/result.hpp"
#include "devserver/directory.hpp"
#include "devserver/password.hpp"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace dorvex::devserver {

[[nodiscard]] result<json> read_json_file(const std::filesystem::path& path);

// Writes beside the target and renames over it, readable by the owner only: a reader never sees a
// partly written file, and password hashes stay private to the developer's account.
[[nodiscard]] result<void> write_private_file(const std::filesystem::path& path, std::string_view bytes);

// The state file when there is one (and `reset` is false); otherwise the seed, with its development
// passwords hashed, written as the new state file.
[[nodiscard]] result<Directory> load_or_seed(const std::filesystem::path& state_file,
                                             const std::filesystem::path& seed_file, PwhashCost cost,
                                             bool reset, std::int64_t now_unix);

// Persists directory snapshots on a thread of its own, newest version wins; request threads only hand
// the snapshot over. The destructor writes whatever is still pending.
class StateWriter {
public:
    explicit StateWriter(std::filesystem::path target);
    ~StateWriter();
    StateWriter(const StateWriter&) = delete;
    StateWriter& operator=(const StateWriter&) = delete;

    void submit(json directory, std::uint64_t version);

private:
    void run(const std::stop_token& stop);

    std::filesystem::path m_target;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::optional<json> m_pending;
    std::uint64_t m_pending_version = 0;
    std::jthread m_thread;
};

// An exclusive lock on the data folder for as long as the object lives.
class FolderLock {
public:
    [[nodiscard]] static result<FolderLock> acquire(const std::filesystem::path& folder);
    FolderLock(const FolderLock&) = delete;
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(const FolderLock&) = delete;
    FolderLock& operator=(FolderLock&&) = delete;
    ~FolderLock();

private:
    explicit FolderLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace dorvex::devserver
