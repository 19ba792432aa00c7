#pragma once

#include <filesystem>
#include <string_view>

namespace dorvex::platform {

// How the running program was installed, as its installer recorded it in the file "install-kind"
// beside the program: "user" (the per-user installer), "system" (the installer run with --system)
// or "deb" (the Debian package). Windows has one installer, which elevates itself, and counts as
// the per-user kind: it updates itself.
enum class InstallKind {
    per_user,        // "user", or a Windows install
    system_wide,     // "system"
    package_manager, // "deb"
    unmarked,        // no marker: a development build, or a copy put in place by hand
    unrecognised,    // a marker of another text
};

inline constexpr std::string_view install_kind_file = "install-kind";

// The kind recorded beside `program` (a path to the executable). A marker that cannot be read is
// unrecognised; one that does not exist is unmarked.
[[nodiscard]] InstallKind install_kind_of(const std::filesystem::path& program);

// The running program's kind.
[[nodiscard]] InstallKind install_kind();

} // namespace dorvex::platform
