#pragma once

#include "platform/single_instance.hpp"

#include <cstddef>
#include <string_view>

namespace dorvex::platform {

// The longest hand-over message the running instance reads.
inline constexpr std::size_t max_hand_over_message = std::size_t{1} << 20u;

// Reads what a later start sent: {"args": [texts], "cwd": text}. The message comes from another
// process, so nothing in it is trusted: members of the wrong type, arguments that are not texts and
// text that is not JSON at all are left out, and a message that cannot be read at all still counts as
// a start, with nothing handed over.
[[nodiscard]] HandOver parse_hand_over(std::string_view message);

} // namespace dorvex::platform
