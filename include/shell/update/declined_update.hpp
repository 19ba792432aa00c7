#pragma once

#include "base/result.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace dorvex::shell {

// A version whose installation failed, and when (whole seconds since the Unix epoch). Kept in the
// data folder so that the user is not asked again on every start.
struct DeclinedUpdate {
    std::string version;
    std::uint64_t at = 0;
};

inline constexpr const char* declined_update_file = "update-declined.json";
inline constexpr std::uint64_t decline_hold_seconds = 86'400;

// {"version":"...","at":N}, compact, without a final line break.
[[nodiscard]] std::string serialize_declined(const DeclinedUpdate& record);

// Other members are ignored; a missing member, a wrong type or a negative "at" is unreadable.
[[nodiscard]] result<DeclinedUpdate> parse_declined(std::string_view text);

// True while the record holds the announced version back: same version (exact text), and less
// than the hold time since "at". A clock set back before "at" releases the version.
[[nodiscard]] bool declined_holds(const DeclinedUpdate& record, std::string_view announced,
                                  std::uint64_t now_seconds);

// Whole seconds since the Unix epoch; 0 for times before it.
[[nodiscard]] std::uint64_t unix_seconds(std::chrono::system_clock::time_point now);

} // namespace dorvex::shell
