#include "folder_store.hpp"
#include "platform/paths.hpp"
#include "platform/posix_services.hpp"
#include "posix_io.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorvex::platform {
namespace {

FileContent read_bounded(const std::filesystem::path& path, std::size_t limit) {
    // Without blocking: a pipe or a device left in the folder under a file's name must not hold the
    // reader (and the sign-in waiting on it) for good. Only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Only a name that is not there is absent. A link to nothing is there, and so is a file that
        // cannot be opened (no permission, too many open files, a failing disk): neither must be
        // taken for a missing one, or the caller would make a new one in its place.
        struct stat entry = {};
        const bool absent = errno == ENOENT && ::lstat(path.c_str(), &entry) != 0;
        return FileContent{absent ? ReadStatus::absent : ReadStatus::failed, {}};
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {};
    }
    FileContent file;
    // One byte over the limit tells a file that is too long from one that fits exactly.
    file.content.resize(limit + 1);
    std::size_t got = 0;
    while (got < file.content.size()) {
        const ssize_t n = ::read(fd, file.content.data() + got, file.content.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            return {};
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > limit) {
        return FileContent{ReadStatus::too_large, {}};
    }
    file.content.resize(got);
    file.status = ReadStatus::read;
    return file;
}

class PosixFileStore final : public FolderStore {
public:
    explicit PosixFileStore(std::optional<std::filesystem::path> folder) : m_folder(std::move(folder)) {}

protected:
    // No separator, not "." or "..", no NUL.
    bool is_plain_name(std::string_view name) const override {
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
               name.find('\0') == std::string_view::npos;
    }

    // Readers only learn where the folder is: nothing is created until something is stored. An
    // existing folder must still be one that only this user can change.
    result<std::filesystem::path> folder_for_reading() const override {
        auto folder = folder_path();
        if (!folder) {
            return folder;
        }
        if (auto trusted = posix::check_private_folder(*folder, posix::missing_folder::allowed); !trusted) {
            return std::unexpected(trusted.error());
        }
        return folder;
    }

    // The data folder is made at the first write, private; an untrusted one takes nothing.
    result<std::filesystem::path> folder_for_writing() const override {
        auto folder = folder_path();
        if (!folder) {
            return folder;
        }
        if (auto made = posix::make_private_folders(*folder); !made) {
            return std::unexpected(made.error());
        }
        if (auto trusted = posix::check_private_folder(*folder, posix::missing_folder::refused); !trusted) {
            return std::unexpected(trusted.error());
        }
        return folder;
    }

    FileContent read_at(const std::filesystem::path& path, std::size_t limit) override {
        return read_bounded(path, limit);
    }

    result<> store_at(const std::filesystem::path& path, std::span<const std::uint8_t> data) override {
        return store_file_atomically(path, data);
    }

    result<> remove_at(const std::filesystem::path& path) override {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            return fail(errc::io, posix::errno_text("cannot remove " + path.string(), errno));
        }
        return {};
    }

    result<> move_aside(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            return fail(errc::io, posix::errno_text("cannot set " + from.string() + " aside", errno));
        }
        return {};
    }

private:
    result<std::filesystem::path> folder_path() const {
        if (m_folder) {
            return *m_folder;
        }
        auto base = posix::xdg_folder("XDG_DATA_HOME", ".local/share");
        if (!base) {
            return std::unexpected(base.error());
        }
        return *base / data_folder_name;
    }

    std::optional<std::filesystem::path> m_folder;
};

class PosixUserFiles final : public UserFiles {
public:
    result<> write_file(std::string_view path, std::span<const std::uint8_t> data) override {
        return write_user_file(path_from_utf8(path), data);
    }
};

} // namespace

result<> store_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> data) {
    const std::filesystem::path folder = target.parent_path();
    if (auto made = posix::make_private_folders(folder); !made) {
        return made;
    }
    // A killed writer's temporary would otherwise stay in the folder for good.
    posix::remove_stale_temporaries(target);
    return posix::replace_file(target, data, posix::file_mode::private_to_user);
}

result<> write_user_file(const std::filesystem::path& target, std::span<const std::uint8_t> data) {
    // A link the user chose is written through, as a plain write would: the file it names is
    // replaced and the link stays.
    std::error_code ec;
    std::filesystem::path real = target;
    if (std::filesystem::is_symlink(target, ec)) {
        real = std::filesystem::weakly_canonical(target, ec);
        if (ec) {
            return fail(errc::io, "cannot follow " + target.string() + ": " + ec.message());
        }
    }
    // Only a regular file can be replaced by renaming; a device or a pipe must never be swapped
    // for a file of the same name.
    const auto status = std::filesystem::status(real, ec);
    if (status.type() != std::filesystem::file_type::not_found &&
        status.type() != std::filesystem::file_type::regular) {
        return fail(errc::io, real.string() + " is not a regular file");
    }
    return posix::replace_file(real, data, posix::file_mode::like_the_target);
}

std::unique_ptr<FileStore> make_file_store(std::optional<std::filesystem::path> data_folder) {
    return std::make_unique<PosixFileStore>(std::move(data_folder));
}

std::unique_ptr<UserFiles> make_user_files() {
    return std::make_unique<PosixUserFiles>();
}

} // namespace dorvex::platform
