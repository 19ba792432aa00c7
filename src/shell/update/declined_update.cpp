/*
 * Stores a refused update as a small JSON record, reads it back and decides whether the refusal
 * still applies to an announced version. Times are whole seconds since the Unix epoch throughout,
 * the unit unix_seconds produces.
 */
#include "shell/update/declined_update.hpp"

#include "base/json.hpp"
#include "base/json_limits.hpp"

namespace dorvex::shell {

std::string serialize_declined(const DeclinedUpdate& record) {
    json out;
    out["version"] = record.version;
    out["at"] = record.at;
    return out.dump();
}

// Members other than the two below are ignored, and the version only has to be text, not a
// semantic version.
result<DeclinedUpdate> parse_declined(std::string_view text) {
    const auto document = parse_json(text, json_limits{.max_bytes = 64u * 1024u, .max_depth = 8});
    if (!document) {
        return std::unexpected(document.error());
    }
    if (!document->is_object()) {
        return fail(errc::parse, "declined-update record is not an object");
    }
    const auto version = document->find("version");
    const auto at = document->find("at");
    // A negative number parses as a signed integer and a fraction as a float: both are refused here.
    if (version == document->end() || !version->is_string() || at == document->end() ||
        !at->is_number_unsigned()) {
        return fail(errc::parse, "declined-update record lacks a member or has a wrong type");
    }
    return DeclinedUpdate{version->get<std::string>(), at->get<std::uint64_t>()};
}

// The version texts are compared byte for byte, so a refusal of "1.2.0" does not cover "v1.2.0".
bool declined_holds(const DeclinedUpdate& record, std::string_view announced, std::uint64_t now_seconds) {
    if (record.version != announced) {
        return false;
    }
    // Without this check the unsigned subtraction could wrap to a small number: at = 2^64 - 1 and
    // now = 1000 would give 1001.
    if (now_seconds < record.at) {
        return false;
    }
    // The end is exclusive: at exactly decline_hold_seconds the refusal no longer holds.
    return now_seconds - record.at < decline_hold_seconds;
}

std::uint64_t unix_seconds(std::chrono::system_clock::time_point now) {
    const auto since = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // Times before the epoch become 0 instead of wrapping to a huge unsigned value.
    return since < 0 ? 0 : static_cast<std::uint64_t>(since);
}

} // namespace dorvex::shell
