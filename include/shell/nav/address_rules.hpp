#pragma once

#include <string>
#include <string_view>

namespace dorvex::shell {

// The server origin from its setting: every trailing "/" removed.
[[nodiscard]] std::string server_origin_from(std::string_view setting);

// True when the address has the server origin's scheme, host and port. Addresses without a tuple
// origin ("about:blank") never match; if the server origin does not parse, nothing matches.
[[nodiscard]] bool same_origin(std::string_view server_origin, std::string_view address);

// Which addresses the main window's top document may show at all: the server origin, "about:"
// pages and the shell's own local origin in its one exact form. Anything that does not parse is
// refused. Whether the local page may be shown now is the sign-in gate's question.
[[nodiscard]] bool is_allowed_url(std::string_view server_origin, std::string_view address);

// Which addresses the element window's top document may show: the server origin and "about:blank".
[[nodiscard]] bool is_allowed_elements_url(std::string_view server_origin, std::string_view address);

// Which addresses a frame inside a server page may show: web content (http, https, blob, data and
// "about:" pages), never the local origin or files.
[[nodiscard]] bool is_allowed_frame_url(std::string_view address);

// True for "about:" addresses.
[[nodiscard]] bool is_about_url(std::string_view address);

} // namespace dorvex::shell
