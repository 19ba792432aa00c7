#include "base/json_limits.hpp"

namespace dorvex {
namespace {

// The deepest nesting of arrays and objects in the text, counted outside strings. Malformed text
// is left for the parser to refuse.
std::size_t nesting_depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
        case '"': in_string = true; break;
        case '[':
        case '{':
            deepest = std::max(deepest, ++depth);
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
    return deepest;
}

} // namespace

result<json> parse_json(std::string_view text, json_limits limits) {
    if (text.size() > limits.max_bytes) {
        return fail(errc::parse, "JSON text too large");
    }
    if (nesting_depth(text) > limits.max_depth) {
        return fail(errc::parse, "JSON nested too deeply");
    }
    auto value = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return fail(errc::parse, "not valid JSON");
    }
    return value;
}

} // namespace dorvex
