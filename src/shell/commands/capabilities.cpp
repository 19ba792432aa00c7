#include "shell/commands/capabilities.hpp"

namespace dorvex::shell {

using runtime::Capability;
using runtime::PageScope;

Capability local_capability() {
    return {"local-sign-in",
            {"main"},
            PageScope::local,
            {},
            {"core:default", "core:window:allow-start-dragging", "core:window:allow-minimize",
             "core:window:allow-toggle-maximize", "core:window:allow-close", "allow-shell-info",
             "allow-shell-login", "allow-shell-login-saved", "allow-shell-saved-login",
             "allow-shell-server-status", "allow-shell-update-state"}};
}

Capability server_capability(const std::string& origin) {
    return {"server",
            {"main"},
            PageScope::remote,
            {origin + "/*"},
            {"core:default", "core:window:allow-start-dragging", "core:window:allow-minimize",
             "core:window:allow-toggle-maximize", "core:window:allow-close", "allow-shell-save-files",
             "allow-shell-show-sign-in", "allow-shell-set-unsaved", "allow-shell-close-answer",
             "allow-shell-unsaved-items"}};
}

Capability server_elements_capability(const std::string& origin) {
    return {"server-elements",
            {"elements"},
            PageScope::remote,
            {origin + "/*"},
            {"allow-shell-save-files", "allow-shell-show-sign-in", "allow-shell-set-unsaved",
             "allow-shell-close-answer", "allow-shell-unsaved-items", "core:event:allow-listen",
             "core:event:allow-unlisten"}};
}

} // namespace dorvex::shell
