#include "posix_io.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace dorvex::platform::posix {

std::string errno_text(std::string_view what, int error_number) {
    return std::string(what) + ": " + std::generic_category().message(error_number);
}

result<std::filesystem::path> xdg_folder(const char* variable, std::string_view fallback) {
    // The base-directory rules ignore a relative value: it would depend on the working directory.
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the environment changes only before threads start.
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
        return std::filesystem::path(value);
    }
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the environment changes only before threads start.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / fallback;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return std::filesystem::path(found->pw_dir) / fallback;
    }
    return fail(errc::not_found, "no home folder for this user");
}

result<> make_private_folders(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return {};
    }
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) {
        return {};
    }
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (auto made = make_private_folders(folder.parent_path()); !made) {
            return made;
        }
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(errc::io, errno_text("cannot create " + folder.string(), errno));
    }
    if (!std::filesystem::is_directory(folder, ec)) {
        return fail(errc::io, "not a folder: " + folder.string());
    }
    return {};
}

result<> write_all(int fd, std::span<const std::uint8_t> data, const std::filesystem::path& path) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errc::io, errno_text("cannot write " + path.string(), errno));
        }
        data = data.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

result<> sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return fail(errc::io, errno_text("cannot open " + folder.string(), errno));
    }
    int synced = ::fsync(fd);
    const int error_number = errno;
    ::close(fd);
    if (synced != 0 && error_number != EINVAL && error_number != ENOTSUP) {
        return fail(errc::io, errno_text("cannot sync " + folder.string(), error_number));
    }
    return {};
}

} // namespace dorvex::platform::posix

namespace dorvex::platform::posix {
namespace {

// The process's umask, read without changing it (umask() itself would race with other threads).
mode_t current_umask() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) {
        return 022;
    }
    char line[256];
    mode_t mask = 022;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777u);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

// Waits for an exclusive lock on the whole file; false when the file system has no locks (the
// temporary then cannot be told from a dead writer's, and cleaners leave it alone only by luck, which
// is what happened before locks were used at all).
bool lock_file(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

mode_t mode_for(const std::filesystem::path& target, file_mode mode) {
    if (mode == file_mode::private_to_user) {
        return 0600;
    }
    struct stat existing = {};
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        return existing.st_mode & 07777;
    }
    return 0666 & ~current_umask();
}

// Six letters or digits from the system's random source, as mkostemp makes them; nothing when the
// source cannot be read.
std::optional<std::string> random_suffix() {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const auto n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    std::string suffix;
    for (const auto b : bytes) {
        suffix += letters[b % (sizeof letters - 1)];
    }
    return suffix;
}

// The unnamed way: the content goes into a file that has no name in the folder (O_TMPFILE) and gets
// a temporary name only once it is on the disk, just before the rename. A writer killed before that
// leaves nothing behind. Nothing when the file system or the system cannot do it (the caller then
// writes a named temporary); otherwise the outcome, the target untouched on failure.
std::optional<result<>> replace_through_unnamed(const std::filesystem::path& target,
                                                std::span<const std::uint8_t> data, file_mode mode) {
    const std::filesystem::path folder = target.parent_path();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::nullopt;
    }
    auto give_up = [&](std::string_view what, int error_number) -> std::optional<result<>> {
        ::close(fd);
        return fail(errc::io, errno_text(what, error_number));
    };
    if (::fchmod(fd, mode_for(target, mode)) != 0) {
        return give_up("cannot set the permissions of a temporary beside " + target.string(), errno);
    }
    if (auto written = write_all(fd, data, target); !written) {
        ::close(fd);
        return written;
    }
    if (::fsync(fd) != 0) {
        return give_up("cannot write a temporary beside " + target.string(), errno);
    }
    // Locked before it gets a name, so that no cleaner takes it for a dead writer's.
    if (!lock_file(fd)) {
        ::close(fd);
        return std::nullopt;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::string name;
    bool linked = false;
    for (int attempt = 0; attempt < 8 && !linked; ++attempt) {
        const auto suffix = random_suffix();
        if (!suffix) {
            break;
        }
        name = (folder / temporary_prefix(target)).string() + *suffix;
        linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!linked && errno != EEXIST) {
            break;
        }
    }
    if (!linked) {
        // No /proc, or a file system that links no unnamed file: the named way does it all again.
        ::close(fd);
        return std::nullopt;
    }
    if (std::rename(name.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        return give_up("cannot replace " + target.string(), error);
    }
    ::close(fd);
    if (auto synced = sync_folder(folder); !synced) {
        std::fprintf(stderr, "dorvex: %s\n", synced.error().message.c_str());
    }
    return result<>{};
}

} // namespace

result<> check_private_folder(const std::filesystem::path& folder, missing_folder missing) {
    struct stat info = {};
    if (::stat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT && missing == missing_folder::allowed) {
            return {};
        }
        return fail(errc::io, errno_text("cannot use " + folder.string(), errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        return fail(errc::refused, "not a folder: " + folder.string());
    }
    if (info.st_uid != ::geteuid()) {
        return fail(errc::refused, folder.string() + " belongs to another user; nothing is stored there");
    }
    if ((info.st_mode & 0022) != 0) {
        return fail(errc::refused, folder.string() + " is writable by other users; nothing is stored there");
    }
    return {};
}

result<> replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> data,
                      file_mode mode) {
    if (auto done = replace_through_unnamed(target, data, mode)) {
        return *done;
    }
    const std::filesystem::path folder = target.parent_path();
    // Hidden, and unique per writer: two writers never share a temporary, and a name someone planted
    // (a link to elsewhere, say) makes the exclusive creation pick another name instead of following it.
    std::string name;
    int fd = -1;
    // The temporary is locked for as long as it is written and until it has been renamed: a lock
    // that can be taken marks one whose writer is gone (see remove_stale_temporaries). A cleaner
    // may remove the fresh temporary between its creation and its lock; it is then made again.
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        name = (folder / temporary_prefix(target)).string() + "XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            return fail(errc::io, errno_text("cannot create a temporary beside " + target.string(), errno));
        }
        struct stat info = {};
        if (lock_file(fd) && (::fstat(fd, &info) != 0 || info.st_nlink == 0)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        return fail(errc::io, "cannot keep a temporary beside " + target.string());
    }
    const std::filesystem::path temporary(name);
    auto give_up = [&](std::string_view what, int error_number) {
        ::unlink(temporary.c_str());
        ::close(fd);
        return fail(errc::io, errno_text(what, error_number));
    };
    if (::fchmod(fd, mode_for(target, mode)) != 0) {
        return give_up("cannot set the permissions of " + temporary.string(), errno);
    }
    if (auto written = write_all(fd, data, temporary); !written) {
        ::unlink(temporary.c_str());
        ::close(fd);
        return written;
    }
    // The content must be on the disk before the rename makes it the target: otherwise a power cut
    // can leave the target renamed but empty.
    if (::fsync(fd) != 0) {
        return give_up("cannot write " + temporary.string(), errno);
    }
    // Renamed while still open and locked, so that no cleaner takes it for a dead writer's.
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        return give_up("cannot replace " + target.string(), errno);
    }
    // The content reached the disk with the flush above; closing cannot lose it any more.
    ::close(fd);
    // The new content is in place now; only its survival of a power cut is in doubt if the folder
    // cannot be flushed, and reporting a failure would make the caller believe the old one is still there.
    if (auto synced = sync_folder(folder); !synced) {
        std::fprintf(stderr, "dorvex: %s\n", synced.error().message.c_str());
    }
    return {};
}

std::filesystem::path temporary_folder() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the environment changes only before threads start.
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && tmp[0] == '/' ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

std::string temporary_prefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + ".";
}

bool is_temporary_of(std::string_view entry, std::string_view prefix) {
    if (!entry.starts_with(prefix) || entry.size() != prefix.size() + 6) {
        return false;
    }
    for (const char c : entry.substr(prefix.size())) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

void remove_stale_temporaries(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    const std::string prefix = temporary_prefix(target);
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) {
        return;
    }
    // NOLINTNEXTLINE(concurrency-mt-unsafe): readdir is safe on a stream no other thread uses.
    while (const dirent* entry = ::readdir(listing)) {
        if (!is_temporary_of(entry->d_name, prefix)) {
            continue;
        }
        const std::filesystem::path candidate = folder / entry->d_name;
        // Never through a link, never blocking on a pipe; only a regular file is a temporary of ours.
        const int fd = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        struct stat opened = {};
        struct stat named = {};
        // A lock that cannot be had belongs to a writer at work. Once it is ours, the name must still
        // be the file that was locked (its writer may have renamed it over the target meanwhile).
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(candidate.c_str(), &named) == 0 && named.st_ino == opened.st_ino &&
            named.st_dev == opened.st_dev) {
            ::unlink(candidate.c_str());
        }
        ::close(fd);
    }
    ::closedir(listing);
}

} // namespace dorvex::platform::posix
