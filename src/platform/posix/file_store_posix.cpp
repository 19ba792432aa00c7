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

// A plain file name: no separator, not "." or "..", no NUL. The store's names are fixed ones of the
// shell, so anything else is a programming error that must not reach outside the folder.
bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

FileContent read_bounded(const std::filesystem::path& path, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a file that is not there is absent; one that exists but cannot be opened (no
        // permission, too many open files, a failing disk) must not be taken for a missing one.
        return FileContent{errno == ENOENT ? ReadStatus::absent : ReadStatus::failed, {}};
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

class PosixFileStore final : public FileStore {
public:
    explicit PosixFileStore(std::optional<std::filesystem::path> folder) : m_folder(std::move(folder)) {}

    result<std::string> data_folder() override {
        auto folder = trusted_folder();
        if (!folder) {
            return std::unexpected(folder.error());
        }
        return path_to_utf8(*folder);
    }

    FileContent read_file(std::string_view name, std::size_t limit) override {
        auto folder = trusted_folder();
        if (!folder || !is_plain_name(name)) {
            return {};
        }
        return read_bounded(*folder / path_from_utf8(name), limit);
    }

    result<> store_file(std::string_view name, std::span<const std::uint8_t> data) override {
        if (!is_plain_name(name)) {
            return fail(errc::invalid_argument, "not a plain file name");
        }
        auto folder = folder_path();
        if (!folder) {
            return std::unexpected(folder.error());
        }
        // The data folder is made at the first write, private; an untrusted one takes nothing.
        if (auto made = posix::make_private_folders(*folder); !made) {
            return made;
        }
        if (auto trusted = posix::check_private_folder(*folder, posix::missing_folder::refused); !trusted) {
            return trusted;
        }
        return store_file_atomically(*folder / path_from_utf8(name), data);
    }

    result<> remove_file(std::string_view name) override {
        auto folder = trusted_folder();
        if (!folder) {
            return std::unexpected(folder.error());
        }
        if (!is_plain_name(name)) {
            return fail(errc::invalid_argument, "not a plain file name");
        }
        const auto path = *folder / path_from_utf8(name);
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            return fail(errc::io, posix::errno_text("cannot remove " + path.string(), errno));
        }
        return {};
    }

    result<> set_aside(std::string_view name, std::string_view aside) override {
        auto folder = trusted_folder();
        if (!folder) {
            return std::unexpected(folder.error());
        }
        if (!is_plain_name(name) || !is_plain_name(aside)) {
            return fail(errc::invalid_argument, "not a plain file name");
        }
        const auto from = *folder / path_from_utf8(name);
        const auto to = *folder / path_from_utf8(aside);
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            return fail(errc::io, posix::errno_text("cannot set " + from.string() + " aside", errno));
        }
        return {};
    }

private:
    // Readers only learn where the folder is: nothing is created until something is stored. An
    // existing folder must still be one that only this user can change.
    result<std::filesystem::path> trusted_folder() const {
        auto folder = folder_path();
        if (!folder) {
            return folder;
        }
        if (auto trusted = posix::check_private_folder(*folder, posix::missing_folder::allowed); !trusted) {
            return std::unexpected(trusted.error());
        }
        return folder;
    }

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
