#include "platform/install_kind.hpp"

#include <fstream>
#include <string>
#include <system_error>

namespace dorvex::platform {

InstallKind install_kind_of(const std::filesystem::path& program) {
    const auto marker = program.parent_path() / std::filesystem::path(install_kind_file);
    std::error_code error;
    const auto status = std::filesystem::symlink_status(marker, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return InstallKind::unmarked;
    }
    if (error || status.type() != std::filesystem::file_type::regular) {
        return InstallKind::unrecognised;
    }
    std::ifstream in(marker, std::ios::binary);
    // The marker is one short word and a line break; a longer file is not one.
    std::string text(32, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        return InstallKind::unrecognised;
    }
    if (text.ends_with('\n')) {
        text.pop_back();
    }
    if (text == "user") {
        return InstallKind::per_user;
    }
    if (text == "system") {
        return InstallKind::system_wide;
    }
    if (text == "deb") {
        return InstallKind::package_manager;
    }
    return InstallKind::unrecognised;
}

} // namespace dorvex::platform
