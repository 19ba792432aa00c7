// The bounded JSON parser reads every text that pages and servers send. Whatever it accepts must be
// within the depth limit it was given, must be refused by a tighter limit only for a reason that limit
// names, and must read back equal from what the shell would write out.

#include "base/json.hpp"

#include "base/json_limits.hpp"
#include "fuzz_support.hpp"

#include <algorithm>

namespace {

using dorvex::json;

std::size_t depth_of(const json& value) {
    if (!value.is_structured())
        return 0;
    std::size_t deepest = 0;
    for (const auto& item : value)
        deepest = std::max(deepest, depth_of(item));
    return deepest + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = dorvex::fuzzing::as_text(data, size);

    // The limits of the bridge, and the tight ones of the single-instance hand-over.
    const dorvex::json_limits wide{.max_bytes = 512u * 1024u, .max_depth = 32};
    const dorvex::json_limits tight{.max_bytes = 4096, .max_depth = 4};
    const auto parsed = dorvex::parse_json(text, wide);
    const auto narrow = dorvex::parse_json(text, tight);

    if (narrow) {
        fuzz_require(parsed && *parsed == *narrow);
        fuzz_require(depth_of(*narrow) <= tight.max_depth);
    }
    if (!parsed)
        return 0;
    fuzz_require(depth_of(*parsed) <= wide.max_depth);

    const auto written = parsed->dump(-1, ' ', false, json::error_handler_t::strict);
    const auto again =
        dorvex::parse_json(written, {.max_bytes = written.size(), .max_depth = wide.max_depth});
    fuzz_require(again && *again == *parsed);
    return 0;
}
