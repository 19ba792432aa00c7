#include "posix_io.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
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
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
        return std::filesystem::path(value);
    }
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
