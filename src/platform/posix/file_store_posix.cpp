#include "platform/posix_services.hpp"
#include "posix_io.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorvex::platform {
namespace {

// The temporary sits beside the target so that the final rename stays within one file system.
std::filesystem::path temporary_path(const std::filesystem::path& target) {
    std::string name = target.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) {
        name += ".tmp";
    } else {
        name = name.substr(0, dot + 1) + "tmp";
    }
    return target.parent_path() / name;
}

class PosixFileStore final : public FileStore {
public:
    explicit PosixFileStore(std::optional<std::filesystem::path> folder) : m_folder(std::move(folder)) {}

    result<std::filesystem::path> data_folder() override {
        std::filesystem::path folder;
        if (m_folder) {
            folder = *m_folder;
        } else {
            auto base = posix::xdg_folder("XDG_DATA_HOME", ".local/share");
            if (!base) {
                return std::unexpected(base.error());
            }
            folder = *base / data_folder_name;
        }
        if (auto made = posix::make_private_folders(folder); !made) {
            return std::unexpected(made.error());
        }
        return folder;
    }

    result<> store_file(const std::filesystem::path& target, std::span<const std::uint8_t> data) override {
        return store_file_atomically(target, data);
    }

private:
    std::optional<std::filesystem::path> m_folder;
};

} // namespace

result<> store_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> data) {
    const std::filesystem::path folder = target.parent_path();
    if (auto made = posix::make_private_folders(folder); !made) {
        return made;
    }
    const std::filesystem::path temporary = temporary_path(target);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return fail(errc::io, posix::errno_text("cannot create " + temporary.string(), errno));
    }
    // A temporary left by an earlier run may have other permissions; the shell's files are private.
    if (::fchmod(fd, 0600) != 0) {
        const int error_number = errno;
        ::close(fd);
        return fail(errc::io, posix::errno_text("cannot protect " + temporary.string(), error_number));
    }
    if (auto written = posix::write_all(fd, data, temporary); !written) {
        ::close(fd);
        return written;
    }
    // The content must be on the disk before the rename makes it the target: otherwise a power cut
    // can leave the target renamed but empty.
    if (::fsync(fd) != 0) {
        const int error_number = errno;
        ::close(fd);
        return fail(errc::io, posix::errno_text("cannot sync " + temporary.string(), error_number));
    }
    if (::close(fd) != 0) {
        return fail(errc::io, posix::errno_text("cannot close " + temporary.string(), errno));
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        return fail(errc::io, posix::errno_text("cannot replace " + target.string(), errno));
    }
    // And the rename itself must reach the disk, or the old content may come back after a power cut.
    return posix::sync_folder(folder);
}

std::unique_ptr<FileStore> make_file_store(std::optional<std::filesystem::path> data_folder) {
    return std::make_unique<PosixFileStore>(std::move(data_folder));
}

} // namespace dorvex::platform
