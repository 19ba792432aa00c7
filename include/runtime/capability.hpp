#pragma once

#include "base/url.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvex::runtime {

// Which pages a capability covers: the shell's own asset origin, or remote pages whose URL matches
// one of the patterns ("https://host:port/*": the pattern's origin, compared as an origin).
enum class PageScope { local, remote };

// A remote page pattern, "https://host:port/*": it covers the pages of that origin. Anything after
// the origin must be exactly "/*", so that a pattern cannot be read more widely than it is written.
// The pattern is parsed once, when it is written; one that does not parse covers nothing.
class OriginPattern {
public:
    OriginPattern(std::string text); // NOLINT(google-explicit-constructor): capabilities are written as text
    OriginPattern(const char* text)
        : OriginPattern(std::string(text)) {} // NOLINT(google-explicit-constructor)

    [[nodiscard]] const std::string& text() const { return m_text; }
    [[nodiscard]] bool is_valid() const { return m_origin.has_value(); }
    [[nodiscard]] bool covers(const url& page) const;

private:
    std::string m_text;
    std::optional<url> m_origin;
};

// Binds permissions to window labels and calling pages. Permissions are "allow-<command>",
// "deny-<command>" (command in kebab case) and the core permissions ("core:default",
// "core:window:allow-minimize", ...).
struct Capability {
    std::string identifier;
    std::vector<std::string> windows;
    PageScope scope = PageScope::local;
    std::vector<OriginPattern> remote_urls;
    std::vector<std::string> permissions;
};

// "shell_save_files" -> "allow-shell-save-files".
[[nodiscard]] std::string allow_permission(std::string_view command);
[[nodiscard]] std::string deny_permission(std::string_view command);

// The access check: admitted only when a capability that lists the window label and covers the page
// grants the permission, and no covering capability denies it. Pages whose URL does not parse are
// covered by nothing.
[[nodiscard]] bool admits(const std::vector<Capability>& capabilities, std::string_view window_label,
                          std::string_view page_url, std::string_view permission);

// Whether a capability is well formed (identifier, at least one window, a parsable pattern for each
// remote URL); adding a malformed one is refused.
[[nodiscard]] bool is_valid(const Capability& capability);

} // namespace dorvex::runtime
