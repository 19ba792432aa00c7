// Addresses come from pages (navigations, window.open, the calling frame's origin) and from the
// build's settings. The URL parser, the rule of which addresses a window may load and the access
// check must agree with each other for every text: nothing that does not parse is allowed or
// admitted, and a capability never covers a page outside the origin its pattern names.

#include "base/url.hpp"
#include "fuzz_support.hpp"
#include "runtime/asset_origin.hpp"
#include "runtime/capability.hpp"
#include "shell/nav/address_rules.hpp"

#include <algorithm>
#include <array>

namespace {

using dorvex::runtime::Capability;
using dorvex::runtime::PageScope;

bool is_lower(std::string_view text) {
    return std::ranges::none_of(text, [](char c) { return c >= 'A' && c <= 'Z'; });
}

constexpr std::array<std::string_view, 3> labels = {"main", "elements", "other"};
constexpr std::array<std::string_view, 6> permissions = {
    "allow-shell-login",       "allow-shell-save-files", "core:window:allow-minimize",
    "core:event:allow-listen", "allow-shell-info",       "allow-shell-unsaved-items",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dorvex::fuzzing::Fields fields(dorvex::fuzzing::as_text(data, size));
    const auto address = fields.next();
    const auto setting = fields.next();
    const auto pattern = fields.next();

    const auto parsed = dorvex::url::parse(address);
    if (parsed) {
        fuzz_require(is_lower(parsed->scheme) && is_lower(parsed->host));
        if (parsed->port)
            fuzz_require(*parsed->port >= 0 && *parsed->port <= 65535);
        fuzz_require(dorvex::same_origin(*parsed, *parsed) == parsed->has_origin());
    }

    const auto server_origin = dorvex::shell::server_origin_from(setting);
    fuzz_require(!server_origin.ends_with('/'));
    const bool same = dorvex::shell::same_origin(server_origin, address);
    const bool allowed = dorvex::shell::is_allowed_url(server_origin, address);
    if (!parsed)
        fuzz_require(!same && !allowed);
    if (same)
        fuzz_require(allowed && parsed->has_origin());
    if (dorvex::shell::is_about_url(address))
        fuzz_require(parsed);

    // The shell's own capabilities, plus one whose pattern comes from the input.
    std::vector<Capability> capabilities = {
        {"local", {"main"}, PageScope::local, {}, {"core:default", "allow-shell-login", "allow-shell-info"}},
        {"server",
         {"main"},
         PageScope::remote,
         {server_origin + "/*"},
         {"core:default", "allow-shell-save-files"}},
        {"server-elements",
         {"elements"},
         PageScope::remote,
         {server_origin + "/*"},
         {"allow-shell-save-files", "core:event:allow-listen"}},
    };
    Capability extra{
        "extra", {"other"}, PageScope::remote, {std::string(pattern)}, {"allow-shell-unsaved-items"}};
    if (dorvex::runtime::is_valid(extra))
        capabilities.push_back(extra);

    for (const auto label : labels) {
        for (const auto permission : permissions) {
            if (!dorvex::runtime::admits(capabilities, label, address, permission))
                continue;
            fuzz_require(parsed);
            if (permission == "allow-shell-login" || permission == "allow-shell-info") {
                fuzz_require(label == "main" && dorvex::runtime::is_local_asset_url(*parsed));
            } else if (permission == "allow-shell-unsaved-items") {
                fuzz_require(label == "other" && pattern.ends_with("/*"));
                const auto origin = dorvex::url::parse(pattern.substr(0, pattern.size() - 2));
                fuzz_require(origin && dorvex::same_origin(*origin, *parsed));
            } else if (permission == "allow-shell-save-files") {
                fuzz_require(label != "other" && same);
            } else if (permission == "core:window:allow-minimize") {
                fuzz_require(false); // granted by nothing here
            }
        }
    }
    return 0;
}
