#include "shell/commands/capabilities.hpp"

#include "shell/commands/command_table.hpp"

#include <initializer_list>

namespace dorvex::shell {
namespace {

using runtime::Capability;
using runtime::PageScope;

// What the pages in "main" may do to their window besides the commands.
constexpr std::initializer_list<const char*> main_window_permissions{
    "core:default", "core:window:allow-start-dragging", "core:window:allow-minimize",
    "core:window:allow-toggle-maximize", "core:window:allow-close"};
// The element window's pages may only listen to events besides the commands.
constexpr std::initializer_list<const char*> elements_window_permissions{"core:event:allow-listen",
                                                                         "core:event:allow-unlisten"};

// The window permissions, then "allow-<command>" for each command the place admits.
std::vector<std::string> permissions(std::initializer_list<const char*> window_permissions,
                                     bool Access::* place) {
    std::vector<std::string> granted(window_permissions.begin(), window_permissions.end());
    for (const auto& command : command_table()) {
        if (command.access.*place) {
            granted.push_back(runtime::allow_permission(command.name));
        }
    }
    return granted;
}

} // namespace

Capability local_capability() {
    return {"local-sign-in",
            {"main"},
            PageScope::local,
            {},
            permissions(main_window_permissions, &Access::sign_in_page)};
}

Capability server_capability(const std::string& origin) {
    return {"server",
            {"main"},
            PageScope::remote,
            {origin + "/*"},
            permissions(main_window_permissions, &Access::server_in_main)};
}

Capability server_elements_capability(const std::string& origin) {
    return {"server-elements",
            {"elements"},
            PageScope::remote,
            {origin + "/*"},
            permissions(elements_window_permissions, &Access::server_in_elements)};
}

} // namespace dorvex::shell
