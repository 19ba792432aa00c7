#pragma once

#include "base/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace dorvex {

// A parsed absolute URL. Parsing goes through libcurl's URL parser; scheme and host come out in
// lower case and the port is filled in from the scheme's default where none is written.
struct url {
    std::string text; // the whole URL as given
    std::string scheme;
    std::string host; // empty for schemes without an authority ("about:", "data:")
    std::optional<int> port;

    [[nodiscard]] static result<url> parse(std::string_view text);

    // True when the URL has a tuple origin (http, https and the shell's own asset scheme).
    [[nodiscard]] bool has_origin() const { return !host.empty() && port.has_value(); }
};

// Percent-encodes everything but the unreserved characters (letters, digits, "-", ".", "_", "~"),
// for a value placed into a query.
[[nodiscard]] std::string percent_encode(std::string_view value);

// Same scheme, host and port; URLs without a tuple origin never match anything.
[[nodiscard]] bool same_origin(const url& a, const url& b);

} // namespace dorvex
