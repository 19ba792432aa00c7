#pragma once

// The steps of the per-user file store that every system shares, written once: a name must be a
// plain file name before anything else happens, the folder is found for reading (never made) and
// for writing (made when missing), and the system's hooks do the file work inside it.

#include "platform/services.hpp"

#include <filesystem>

namespace dorvex::platform {

class FolderStore : public FileStore {
public:
    result<std::string> data_folder() final;
    FileContent read_file(std::string_view name, std::size_t limit) final;
    result<> store_file(std::string_view name, std::span<const std::uint8_t> data) final;
    result<> remove_file(std::string_view name) final;
    result<> set_aside(std::string_view name, std::string_view aside) final;

protected:
    // A name that stays inside the folder: no separator, no "." or "..", nothing the system reads
    // as more than a file name. The store's names are fixed ones of the shell, so anything else is
    // a programming error.
    [[nodiscard]] virtual bool is_plain_name(std::string_view name) const = 0;
    // Where the folder is, for readers: nothing is created, and a folder that cannot be trusted is
    // refused.
    [[nodiscard]] virtual result<std::filesystem::path> folder_for_reading() const = 0;
    // The same for a store: the folder is made when missing (or by store_at).
    [[nodiscard]] virtual result<std::filesystem::path> folder_for_writing() const = 0;
    [[nodiscard]] virtual FileContent read_at(const std::filesystem::path& path, std::size_t limit) = 0;
    [[nodiscard]] virtual result<> store_at(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> data) = 0;
    // A file that is not there counts as removed.
    [[nodiscard]] virtual result<> remove_at(const std::filesystem::path& path) = 0;
    [[nodiscard]] virtual result<> move_aside(const std::filesystem::path& from,
                                              const std::filesystem::path& to) = 0;
};

} // namespace dorvex::platform
