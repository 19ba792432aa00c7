#pragma once

#include "platform/install_kind.hpp"

namespace dorvex::shell {

// Who brings a new version, by how the program was installed. The per-user installer's programs
// (and programs without a marker: development builds, copies put in place by hand) install updates
// themselves, into the user's own folders. A system-wide install belongs to the administrator:
// installing into every user's home instead would put a private copy in front of the system's, and
// the program does not run an installer as root on one user's behalf. The Debian package is updated
// by the package manager. A marker of unknown text is treated like a system-wide install.
enum class UpdateMode { installs_itself, by_administrator, by_package_manager };

[[nodiscard]] UpdateMode update_mode(platform::InstallKind kind);

} // namespace dorvex::shell
