/*
 * Decides whether a page in a given window may use a permission. A capability ties window labels
 * and a page scope, either the shell's own assets or a list of remote origins, to a set of
 * permission strings. The decision walks the capabilities that cover both window and page, lets a
 * listed denial overrule the grants, and refuses when nothing grants. Permission strings for
 * commands are built here as well, and they are compared by exact text.
 */
#include "runtime/capability.hpp"

#include "runtime/asset_origin.hpp"

#include <algorithm>
#include <array>

namespace dorvex::runtime {
namespace {

std::string kebab(std::string_view command) {
    std::string out(command);
    std::ranges::replace(out, '_', '-');
    return out;
}

// What "core:default" grants among the permissions the bridge checks: queries and event listening.
constexpr std::array<std::string_view, 4> default_grants = {
    "core:window:allow-is-maximized",
    "core:event:allow-listen",
    "core:event:allow-unlisten",
    "core:app:allow-version",
};

bool lists(const Capability& capability, std::string_view permission) {
    return std::ranges::find(capability.permissions, permission) != capability.permissions.end();
}

bool grants(const Capability& capability, std::string_view permission) {
    if (lists(capability, permission)) {
        return true;
    }
    return lists(capability, "core:default") &&
           std::ranges::find(default_grants, permission) != default_grants.end();
}

bool covers(const Capability& capability, std::string_view window_label, const url& page) {
    if (std::ranges::find(capability.windows, window_label) == capability.windows.end()) {
        return false;
    }
    if (capability.scope == PageScope::local) {
        return is_local_asset_url(page);
    }
    return std::ranges::any_of(capability.remote_urls,
                               [&](const OriginPattern& pattern) { return pattern.covers(page); });
}

} // namespace

OriginPattern::OriginPattern(std::string text) : m_text(std::move(text)) {
    if (!m_text.ends_with("/*")) {
        return;
    }
    auto parsed = url::parse(std::string_view(m_text).substr(0, m_text.size() - 2));
    if (parsed && parsed->has_origin()) {
        m_origin = std::move(*parsed);
    }
}

bool OriginPattern::covers(const url& page) const {
    return m_origin && same_origin(*m_origin, page);
}

// The command "read_file" becomes "allow-read-file".
std::string allow_permission(std::string_view command) {
    return "allow-" + kebab(command);
}
std::string deny_permission(std::string_view command) {
    return "deny-" + kebab(command);
}

bool admits(const std::vector<Capability>& capabilities, std::string_view window_label,
            std::string_view page_url, std::string_view permission) {
    const auto page = url::parse(page_url);
    if (!page) {
        return false;
    }
    std::string denial;
    // Dropping the six characters of "allow-" turns "allow-read-file" into "deny-read-file".
    if (permission.starts_with("allow-")) {
        denial = "deny-" + std::string(permission.substr(6));
    }
    bool granted = false;
    for (const auto& capability : capabilities) {
        if (!covers(capability, window_label, *page)) {
            continue;
        }
        if (!denial.empty() && lists(capability, denial)) {
            return false;
        }
        // A grant does not end the loop, because a later capability may still list the denial.
        granted = granted || grants(capability, permission);
    }
    return granted;
}

bool is_valid(const Capability& capability) {
    if (capability.identifier.empty() || capability.windows.empty()) {
        return false;
    }
    // The empty list needs its own test, since all_of is true for an empty range.
    if (capability.scope == PageScope::remote) {
        return !capability.remote_urls.empty() &&
               std::ranges::all_of(capability.remote_urls,
                                   [](const OriginPattern& p) { return p.is_valid(); });
    }
    return true;
}

} // namespace dorvex::runtime
