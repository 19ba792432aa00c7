#pragma once

#include "platform/single_instance.hpp"

#include <cstddef>
#include <string_view>

namespace dorvex::platform {

// The longest hand-over message the running instance reads, and the longest activation token.
inline constexpr std::size_t max_hand_over_message = std::size_t{1} << 20u;
inline constexpr std::size_t max_activation_token = 4096;

// The activation token of this process's start, from the environment: XDG_ACTIVATION_TOKEN, else
// DESKTOP_STARTUP_ID; empty when neither is set or the value is no token (see below).
[[nodiscard]] std::string activation_token_from_environment();

// What a later start sends: {"args": [texts], "cwd": text, "activation_token": text}.
[[nodiscard]] std::string hand_over_message(const HandOver& self);

// Reads what a later start sent. The message comes from another process, so nothing in it is
// trusted: members of the wrong type, arguments that are not texts and text that is not JSON at all
// are left out, and a message that cannot be read at all still counts as a start, with nothing
// handed over. The token goes to the window system as it is, so only printable ASCII of at most
// max_activation_token characters is taken; anything else leaves it empty.
[[nodiscard]] HandOver parse_hand_over(std::string_view message);

} // namespace dorvex::platform
