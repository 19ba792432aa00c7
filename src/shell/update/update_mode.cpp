#include "shell/update/update_mode.hpp"

namespace dorvex::shell {

UpdateMode update_mode(platform::InstallKind kind) {
    switch (kind) {
    case platform::InstallKind::per_user:
    case platform::InstallKind::unmarked:
        return UpdateMode::installs_itself;
    case platform::InstallKind::package_manager:
        return UpdateMode::by_package_manager;
    case platform::InstallKind::system_wide:
    case platform::InstallKind::unrecognised:
        return UpdateMode::by_administrator;
    }
    return UpdateMode::by_administrator;
}

} // namespace dorvex::shell
