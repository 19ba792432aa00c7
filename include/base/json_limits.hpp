#pragma once

#include "base/result.hpp"

#include "base/json.hpp"

#include <cstddef>
#include <string_view>

namespace dorvex {

struct json_limits {
    std::size_t max_bytes = 64u * 1024u * 1024u;
    std::size_t max_depth = 64;
};

// Parses text from outside (pages, servers) without exceptions and without unbounded recursion:
// deeper or larger input than the limits allow is refused before the parser sees it.
[[nodiscard]] result<json> parse_json(std::string_view text, json_limits limits = {});

} // namespace dorvex
