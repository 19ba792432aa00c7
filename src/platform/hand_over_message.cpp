/*
 * Reads a hand-over message as size- and depth-limited JSON; text that does not parse or is not an
 * object yields a HandOver with nothing filled in, not an error.
 */
#include "platform/hand_over_message.hpp"

#include "base/json_limits.hpp"

namespace dorvex::platform {

HandOver parse_hand_over(std::string_view message) {
    HandOver received;
    auto parsed = parse_json(message, {.max_bytes = max_hand_over_message, .max_depth = 4});
    if (!parsed || !parsed->is_object()) {
        return received;
    }
    if (auto args = parsed->find("args"); args != parsed->end() && args->is_array()) {
        for (const auto& arg : *args) {
            // Entries that are not strings are dropped, so later arguments move up.
            if (arg.is_string())
                received.args.push_back(arg.get<std::string>());
        }
    }
    if (auto cwd = parsed->find("cwd"); cwd != parsed->end() && cwd->is_string()) {
        received.cwd = cwd->get<std::string>();
    }
    return received;
}

} // namespace dorvex::platform
