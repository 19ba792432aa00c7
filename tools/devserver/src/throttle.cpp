#include "devserver/throttle.hpp"

namespace dorvex::devserver {

bool is_blocked(const FailureRecord& record, Instant now) {
    return now < record.blocked_until;
}

void note_failure(FailureRecord& record, Instant now, const ThrottlePolicy& policy) {
    if (record.count == 0 || now - record.first >= policy.window) {
        record.count = 0;
        record.first = now;
    }
    if (++record.count >= policy.max_failures) {
        record.blocked_until = now + policy.block;
        // The block is the penalty; the next failures after it start counting afresh.
        record.count = 0;
    }
}

bool is_stale(const FailureRecord& record, Instant now, const ThrottlePolicy& policy) {
    return !is_blocked(record, now) && (record.count == 0 || now - record.first >= policy.window);
}

} // namespace dorvex::devserver
