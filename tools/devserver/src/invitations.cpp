/*
 * Answers the two steps of an invitation: checking a token to show whose it is, and accepting it
 * with a new password. Both look the token up under m_mutex and give the same reply for any token
 * that is not usable. Accepting hashes the password with the mutex released, then looks everything
 * up again before it changes the directory, takes a snapshot under the same lock and publishes
 * that after unlocking.
 */
#include "devserver/auth_service.hpp"

#include <algorithm>

namespace dorvex::devserver {
namespace {

// Characters, not bytes: a password of ten letters with diacritics is ten characters long.
[[nodiscard]] std::size_t utf8_length(std::string_view text) {
    // Continuation bytes have the form 10xxxxxx and are skipped. "é" is C3 A9: C3 & C0 is C0 and
    // counts, A9 & C0 is 80 and does not, giving 1. The cast keeps a signed char from being
    // widened as a negative number.
    return static_cast<std::size_t>(
        std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Takes the result of find_invitation directly, null included. The expiry second itself is already
// too late: with expires_at 1000, 999 is usable and 1000 is not.
[[nodiscard]] bool usable(const Invitation* invitation, std::int64_t now_unix) {
    return invitation != nullptr && !invitation->used && now_unix < invitation->expires_at;
}

// Shared by unknown, used and expired tokens, so the reply does not tell a caller which of these
// it was.
const Reply invalid_invitation{404, json{{"code", "invite.invalid"}}};

} // namespace

// Only reads: the token is not used up, so it may be checked repeatedly before it is accepted.
Reply AuthService::check_invitation(std::string_view token, std::int64_t now_unix) {
    const std::scoped_lock lock(m_mutex);
    const Invitation* invitation = m_directory.find_invitation(token);
    if (!usable(invitation, now_unix)) {
        return invalid_invitation;
    }
    return {200, json{{"username", invitation->username}}};
}

Reply AuthService::accept_invitation(std::string_view token, std::string_view password,
                                     std::int64_t now_unix) {
    {
        const std::scoped_lock lock(m_mutex);
        // An early test that spares the costly hash for a useless token. Its pointer is not kept,
        // because it is valid only under this lock.
        if (!usable(m_directory.find_invitation(token), now_unix)) {
            return invalid_invitation;
        }
    }
    if (utf8_length(password) < m_settings.min_password_chars) {
        return {400, json{{"code", "invite.password_short"},
                          {"params", {{"min", std::to_string(m_settings.min_password_chars)}}}}};
    }
    // Runs without the mutex, so other requests are not held up by the deliberately slow hash.
    auto hash = hash_password(password, m_settings.pwhash_cost);
    if (!hash) {
        return {500, json{{"code", "error.unknown"}}};
    }

    // Declared outside the block so that the snapshot outlives the lock.
    std::optional<Snapshot> changes;
    {
        const std::scoped_lock lock(m_mutex);
        // Checked again: another request may have used the invitation while the password was hashed.
        Invitation* invitation = m_directory.find_invitation(token);
        // The user is looked up only for a usable invitation, so one null test covers both a lost
        // invitation and a missing user.
        User* user = usable(invitation, now_unix) ? m_directory.find_user(invitation->username) : nullptr;
        if (user == nullptr) {
            return invalid_invitation;
        }
        // Using up the token and setting the password happen under one lock, so of two
        // simultaneous requests only one succeeds. The other finds the invitation used and gets
        // the invalid reply.
        invitation->used = true;
        user->password_hash = std::move(*hash);
        m_failures.erase(user->username);
        // Must follow the changes above, or the published state would lack them.
        changes = snapshot();
    }
    publish(std::move(changes));
    return {200, json{{"code", "invite.accepted"}}};
}

} // namespace dorvex::devserver
