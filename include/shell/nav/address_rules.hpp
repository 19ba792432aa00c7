#pragma once

#include <string>
#include <string_view>

namespace dorvex::shell {

// The server origin from its setting: every trailing "/" removed.
[[nodiscard]] std::string server_origin_from(std::string_view setting);

// True when the address has the server origin's scheme, host and port. Addresses without a tuple
// origin ("about:blank") never match; if the server origin does not parse, nothing matches.
[[nodiscard]] bool same_origin(std::string_view server_origin, std::string_view address);

// Which addresses a shell window may load at all: the server origin, "about:" pages and the shell's
// own asset origin in either form. Anything that does not parse is refused.
[[nodiscard]] bool is_allowed_url(std::string_view server_origin, std::string_view address);

// True for "about:" addresses.
[[nodiscard]] bool is_about_url(std::string_view address);

} // namespace dorvex::shell
