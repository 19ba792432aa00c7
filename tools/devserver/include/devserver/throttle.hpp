#pragma once

// Throttling of password guesses per user name: after a few failures in a short time the name is
// blocked for a while, whatever password comes next. Pure: time is passed in.

#include <chrono>

namespace dorvex::devserver {

using Instant = std::chrono::steady_clock::time_point;

struct ThrottlePolicy {
    int max_failures = 5;
    std::chrono::seconds window{15 * 60}; // failures older than this are forgotten
    std::chrono::seconds block{15 * 60};  // how long a name stays blocked
};

struct FailureRecord {
    int count = 0;
    Instant first{};
    Instant blocked_until{};
};

[[nodiscard]] bool is_blocked(const FailureRecord& record, Instant now);

// Counts a failed password for the name; the failure that reaches the limit starts the block.
void note_failure(FailureRecord& record, Instant now, const ThrottlePolicy& policy);

// A record that no longer blocks and whose failures have aged out can be dropped.
[[nodiscard]] bool is_stale(const FailureRecord& record, Instant now, const ThrottlePolicy& policy);

} // namespace dorvex::devserver
