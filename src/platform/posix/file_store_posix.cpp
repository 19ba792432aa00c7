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

class PosixFileStore final : public FileStore {
public:
    explicit PosixFileStore(std::optional<std::filesystem::path> folder) : m_folder(std::move(folder)) {}

    // Readers only learn where the folder is: nothing is created until something is stored. An
    // existing folder must still be one that only this user can change.
    result<std::filesystem::path> data_folder() override {
        auto folder = folder_path();
        if (!folder) {
            return folder;
        }
        if (auto trusted = posix::check_private_folder(*folder, posix::missing_folder::allowed); !trusted) {
            return std::unexpected(trusted.error());
        }
        return folder;
    }

    result<> store_file(const std::filesystem::path& target, std::span<const std::uint8_t> data) override {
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
        return store_file_atomically(target, data);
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

} // namespace

result<> store_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> data) {
    const std::filesystem::path folder = target.parent_path();
    if (auto made = posix::make_private_folders(folder); !made) {
        return made;
    }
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

} // namespace dorvex::platform
