#include "devserver/auth_service.hpp"

#include "base/json_limits.hpp"

#include <array>
#include <sodium.h>
#include <span>
#include <utility>

namespace dorvex::devserver {
namespace {

constexpr json_limits request_limits{.max_bytes = 64 * 1024, .max_depth = 4};

[[nodiscard]] Reply refuse(int status, std::string_view code) {
    return {status, json{{"code", code}}};
}

// Strict hexadecimal of exactly N bytes, either letter case.
template <std::size_t N>
[[nodiscard]] std::optional<std::array<unsigned char, N>> decode_hex(std::string_view hex) {
    if (hex.size() != 2 * N) {
        return std::nullopt;
    }
    std::array<unsigned char, N> bytes{};
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium_hex2bin stops at the first character that is not hexadecimal
    // without reporting an error, so the length and end checks are what refuse such input.
    if (sodium_hex2bin(bytes.data(), N, hex.data(), hex.size(), nullptr, &length, &end) != 0 || length != N ||
        end != hex.data() + hex.size()) {
        return std::nullopt;
    }
    return bytes;
}

[[nodiscard]] std::string lower_hex(std::span<const unsigned char> bytes) {
    // One extra character for the terminating zero that sodium writes; it is dropped again below.
    std::string hex(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    hex.pop_back();
    return hex;
}

} // namespace

std::optional<LoginRequest> parse_login_request(std::string_view body) {
    const auto document = parse_json(body, request_limits);
    if (!document || !document->is_object()) {
        return std::nullopt;
    }
    LoginRequest request;
    const std::pair<const char*, std::string*> members[] = {
        {"username", &request.username},   {"password", &request.password},
        {"nonce", &request.nonce},         {"publicKey", &request.public_key},
        {"signature", &request.signature}, {"deviceName", &request.device_name},
    };
    for (const auto& [name, target] : members) {
        const auto it = document->find(name);
        if (it == document->end() || !it->is_string()) {
            return std::nullopt;
        }
        *target = it->get<std::string>();
    }
    return request;
}

bool signature_valid(std::string_view login_tag, std::string_view nonce, std::string_view public_key_hex,
                     std::string_view signature_hex) {
    const auto key = decode_hex<crypto_sign_PUBLICKEYBYTES>(public_key_hex);
    const auto signature = decode_hex<crypto_sign_BYTES>(signature_hex);
    if (!key || !signature || sodium_init() < 0) {
        return false;
    }
    std::string message;
    message.reserve(login_tag.size() + nonce.size());
    // The signed bytes are the tag followed directly by the nonce's hexadecimal text, not the
    // bytes it decodes to.
    message.append(login_tag).append(nonce);
    return crypto_sign_verify_detached(signature->data(),
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       key->data()) == 0;
}

AuthService::AuthService(Directory directory, AuthSettings settings, ChangeHandler on_change)
    : m_settings(std::move(settings)), m_on_change(std::move(on_change)), m_directory(std::move(directory)) {
    // Made once at the configured cost, so that a login for an unknown name pays for one check and
    // not for a new hash as well.
    m_dummy_hash = hash_password("not a password of anyone", m_settings.pwhash_cost).value_or(std::string{});
}

std::optional<std::string> AuthService::issue_challenge(Instant now) {
    const std::scoped_lock lock(m_mutex);
    // Expired nonces go first, so that they do not count against the limit.
    prune(now);
    if (m_nonces.size() >= m_settings.max_open_challenges) {
        return std::nullopt;
    }
    auto nonce = random_hex(32);
    m_nonces.emplace(nonce, now + m_settings.nonce_lifetime);
    return nonce;
}

Reply AuthService::login(const LoginRequest& request, Instant now, std::int64_t now_unix) {
    // The nonce is spent by this attempt whatever happens next: a refused login cannot be replayed.
    {
        const std::scoped_lock lock(m_mutex);
        prune(now);
        const auto it = m_nonces.find(request.nonce);
        if (it == m_nonces.end()) {
            return refuse(401, "auth.challenge_expired");
        }
        m_nonces.erase(it);
    }
    if (!signature_valid(m_settings.login_tag, request.nonce, request.public_key, request.signature)) {
        return refuse(401, "auth.invalid_signature");
    }

    std::optional<std::string> hash;
    {
        const std::scoped_lock lock(m_mutex);
        if (const auto it = m_failures.find(request.username);
            it != m_failures.end() && is_blocked(it->second, now)) {
            return refuse(429, "auth.throttled");
        }
        if (const User* user = m_directory.find_user(request.username)) {
            hash = user->password_hash;
        }
    }
    if (hash && hash->empty()) {
        return refuse(401, "auth.no_password");
    }
    // Unknown names are checked against a dummy hash so that they cost as much as a wrong password.
    const bool password_ok =
        password_matches(hash ? *hash : m_dummy_hash, request.password) && hash.has_value();

    std::optional<Snapshot> changes;
    Reply reply;
    {
        const std::scoped_lock lock(m_mutex);
        User* user = m_directory.find_user(request.username);
        if (!password_ok || user == nullptr) {
            note_failure(m_failures[request.username], now, m_settings.throttle);
            return refuse(401, "auth.invalid_credentials");
        }
        m_failures.erase(request.username);
        if (!user->client_active) {
            return refuse(403, "auth.client_inactive");
        }
        const auto key = decode_hex<crypto_sign_PUBLICKEYBYTES>(request.public_key);
        if (!key) {
            return refuse(401, "auth.invalid_signature"); // the signature check has refused it already
        }
        switch (admit_device(*user, lower_hex(*key), request.device_name, now_unix)) {
        case DeviceVerdict::revoked:
            return refuse(403, "auth.device_revoked");
        case DeviceVerdict::limit:
            return refuse(403, "auth.device_limit");
        case DeviceVerdict::known:
        case DeviceVerdict::added:
            break;
        }
        changes = snapshot();
        auto ticket = random_hex(32);
        m_tickets.emplace(ticket, Ticket{user->username, now + m_settings.ticket_lifetime});
        reply = Reply{200, json{{"ticket", std::move(ticket)}}};
    }
    publish(std::move(changes));
    return reply;
}

std::optional<std::string> AuthService::redeem_ticket(std::string_view ticket, Instant now) {
    const std::scoped_lock lock(m_mutex);
    prune(now);
    const auto it = m_tickets.find(ticket);
    if (it == m_tickets.end()) {
        return std::nullopt;
    }
    // Moved out before erase destroys the entry. Finding and erasing under one lock lets only one
    // of two simultaneous requests win.
    auto username = std::move(it->second.username);
    m_tickets.erase(it);
    auto id = random_hex(32);
    m_sessions.emplace(id, Session{std::move(username), now + m_settings.session_lifetime});
    return id;
}

std::optional<Session> AuthService::session(std::string_view id, Instant now) {
    const std::scoped_lock lock(m_mutex);
    const auto it = m_sessions.find(id);
    // Checks expiry itself because it does not prune; the end time is fixed at redemption, and use
    // does not extend it.
    if (it == m_sessions.end() || now >= it->second.expires) {
        return std::nullopt;
    }
    return it->second;
}

void AuthService::end_session(std::string_view id) {
    const std::scoped_lock lock(m_mutex);
    if (const auto it = m_sessions.find(id); it != m_sessions.end()) {
        m_sessions.erase(it);
    }
}

json AuthService::directory_json() const {
    const std::scoped_lock lock(m_mutex);
    return to_json(m_directory);
}

void AuthService::prune(Instant now) {
    // An entry is gone at its expiry instant: a nonce issued at second 100 with 60 seconds to live
    // is refused from 160 on.
    std::erase_if(m_nonces, [now](const auto& entry) { return now >= entry.second; });
    std::erase_if(m_tickets, [now](const auto& entry) { return now >= entry.second.expires; });
    std::erase_if(m_sessions, [now](const auto& entry) { return now >= entry.second.expires; });
    std::erase_if(m_failures,
                  [&](const auto& entry) { return is_stale(entry.second, now, m_settings.throttle); });
}

AuthService::Snapshot AuthService::snapshot() {
    return Snapshot{to_json(m_directory), ++m_version};
}

void AuthService::publish(std::optional<Snapshot> changes) const {
    if (changes && m_on_change) {
        m_on_change(std::move(changes->directory), changes->version);
    }
}

} // namespace dorvex::devserver
