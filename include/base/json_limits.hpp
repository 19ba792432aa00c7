#pragma once

#include "base/json.hpp"
#include "base/result.hpp"

#include <cstddef>
#include <string_view>

namespace dorvex {

struct json_limits {
    std::size_t max_bytes = 64u * 1024u * 1024u;
    std::size_t max_depth = 64;
};

// Parses text from outside (pages, servers) without exceptions and without unbounded recursion:
// larger input than the limits allow is refused before the parser sees it, deeper input as soon as
// the parser reaches the limit. The cost is linear in the input: members are appended as they come,
// and an object that names a member twice is refused rather than searched for each member.
[[nodiscard]] result<json> parse_json(std::string_view text, json_limits limits = {});

} // namespace dorvex
