#include "folder_store.hpp"

#include "platform/paths.hpp"

namespace dorvex::platform {

result<std::string> FolderStore::data_folder() {
    auto folder = folder_for_reading();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    return path_to_utf8(*folder);
}

FileContent FolderStore::read_file(std::string_view name, std::size_t limit) {
    auto folder = folder_for_reading();
    if (!folder || !is_plain_name(name)) {
        return {};
    }
    return read_at(*folder / path_from_utf8(name), limit);
}

result<> FolderStore::store_file(std::string_view name, std::span<const std::uint8_t> data) {
    if (!is_plain_name(name)) {
        return fail(errc::invalid_argument, "not a plain file name");
    }
    auto folder = folder_for_writing();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    return store_at(*folder / path_from_utf8(name), data);
}

result<> FolderStore::remove_file(std::string_view name) {
    if (!is_plain_name(name)) {
        return fail(errc::invalid_argument, "not a plain file name");
    }
    auto folder = folder_for_reading();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    return remove_at(*folder / path_from_utf8(name));
}

result<> FolderStore::set_aside(std::string_view name, std::string_view aside) {
    if (!is_plain_name(name) || !is_plain_name(aside)) {
        return fail(errc::invalid_argument, "not a plain file name");
    }
    auto folder = folder_for_reading();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    return move_aside(*folder / path_from_utf8(name), *folder / path_from_utf8(aside));
}

} // namespace dorvex::platform
