/*
 * Loads the server's directory from JSON on disk, creates it from a seed when needed, and saves
 * later changes in the background. Startup goes through load_or_seed, which returns either the
 * parsed state or a freshly seeded directory that has already been saved. After that, callers hand
 * whole snapshots to StateWriter, whose thread saves the newest one through write_private_file,
 * the same routine the seeding path uses. FolderLock is separate from both and holds an advisory
 * lock on a folder for as long as the object lives.
 */
#include "devserver/state_file.hpp"

#include "base/json_limits.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace dorvex::devserver {
namespace fs = std::filesystem;

result<json> read_json_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return fail(errc::not_found, "cannot read " + path.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto document = parse_json(text.str());
    if (!document) {
        return fail(errc::parse, path.string() + ": " + document.error().message);
    }
    return document;
}

result<void> write_private_file(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    // The error code is not checked here: if the folder is really missing, the open below fails
    // and reports it.
    fs::create_directories(path.parent_path(), ec);
    auto temporary = path;
    temporary += ".tmp";
    // O_TRUNC clears leftovers from an interrupted run. Mode 0600 applies when the file is
    // created, and the rename carries the mode over to the target.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return fail(errc::io,
                    "cannot write " + temporary.string() + ": " + std::generic_category().message(errno));
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take only part of the data: if 4 of 10 bytes are accepted, the next pass
        // starts at offset 4 with 6 left.
        const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            return fail(errc::io,
                        "cannot write " + temporary.string() + ": " + std::generic_category().message(errno));
        }
        written += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        return fail(errc::io,
                    "cannot finish " + temporary.string() + ": " + std::generic_category().message(errno));
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        return fail(errc::io, "cannot replace " + path.string() + ": " + ec.message());
    }
    return {};
}

result<Directory> load_or_seed(const fs::path& state_file, const fs::path& seed_file, PwhashCost cost,
                               bool reset, std::int64_t now_unix) {
    // An existing state file that fails to parse is returned as an error, not replaced from the
    // seed; only reset bypasses it.
    if (!reset && fs::exists(state_file)) {
        auto document = read_json_file(state_file);
        if (!document) {
            return std::unexpected(document.error());
        }
        auto directory = directory_from_json(*document);
        if (!directory) {
            return fail(errc::parse, state_file.string() + ": " + directory.error().message);
        }
        return directory;
    }
    auto seed = read_json_file(seed_file);
    if (!seed) {
        return std::unexpected(seed.error());
    }
    auto directory = directory_from_seed(
        *seed, now_unix, [cost](std::string_view password) { return hash_password(password, cost); });
    if (!directory) {
        return fail(errc::parse, seed_file.string() + ": " + directory.error().message);
    }
    if (auto written = write_private_file(state_file, to_json(*directory).dump(2)); !written) {
        return std::unexpected(written.error());
    }
    return directory;
}

StateWriter::StateWriter(fs::path target)
    : m_target(std::move(target)), m_thread([this](const std::stop_token& stop) { run(stop); }) {}

StateWriter::~StateWriter() {
    m_thread.request_stop();
    m_thread.join(); // run() writes what is still pending before it returns
}

void StateWriter::submit(json directory, std::uint64_t version) {
    {
        const std::scoped_lock lock(m_mutex);
        // The version stays after a snapshot is taken for writing, so once 7 is accepted, a late 6
        // or a second 7 is dropped even if 7 is already on disk.
        if (version <= m_pending_version) {
            return; // an older snapshot that arrived late
        }
        m_pending = std::move(directory);
        m_pending_version = version;
    }
    m_wake.notify_one();
}

void StateWriter::run(const std::stop_token& stop) {
    for (;;) {
        std::optional<json> next;
        {
            std::unique_lock lock(m_mutex);
            // A stop request also ends the wait, but a pending snapshot is still taken and
            // written; the following pass finds nothing and returns.
            m_wake.wait(lock, stop, [this] { return m_pending.has_value(); });
            // Swapping in nullopt matters because a moved-from optional still has a value. The
            // slow write then runs outside the lock, so submit need not wait for the disk.
            next = std::exchange(m_pending, std::nullopt);
        }
        if (!next) {
            return; // stopped with nothing left to write
        }
        if (auto written = write_private_file(m_target, next->dump(2)); !written) {
            std::cerr << "devserver: " << written.error().message << '\n';
        }
    }
}

result<FolderLock> FolderLock::acquire(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    const auto path = folder / "lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return fail(errc::io, "cannot open " + path.string() + ": " + std::generic_category().message(errno));
    }
    // LOCK_NB makes a second holder fail at once instead of waiting. The kernel drops the lock
    // when the descriptor closes, so a leftover lock file blocks nobody.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return fail(errc::refused, "another development server is using " + folder.string());
    }
    return FolderLock(fd);
}

// The source is left with -1 so that its destructor does not close the descriptor and release the
// lock.
FolderLock::FolderLock(FolderLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FolderLock::~FolderLock() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

} // namespace dorvex::devserver
