#pragma once

// The server side of the device-bound sign-in: single-use challenges, the login check (device
// signature, password, device registry, throttling), one-time tickets, sessions and invitations.
// Thread-safe: every request thread calls in; one mutex guards the tables and is never held while a
// password is hashed or checked.

#include "base/json.hpp"
#include "devserver/directory.hpp"
#include "devserver/password.hpp"
#include "devserver/throttle.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace dorvex::devserver {

// What an endpoint answers: an HTTP status and a JSON body ({"code": ...} on refusals).
struct Reply {
    int status = 200;
    json body;
};

struct LoginRequest {
    std::string username;
    std::string password;
    std::string nonce;
    std::string public_key; // hexadecimal
    std::string signature;  // hexadecimal
    std::string device_name;
};

// The login body as the shell sends it: an object of six strings. Anything else is nothing.
[[nodiscard]] std::optional<LoginRequest> parse_login_request(std::string_view body);

// True when `signature_hex` is the Ed25519 signature of tag + nonce by `public_key_hex`.
[[nodiscard]] bool signature_valid(std::string_view login_tag, std::string_view nonce,
                                   std::string_view public_key_hex, std::string_view signature_hex);

struct AuthSettings {
    std::string login_tag;
    std::chrono::seconds nonce_lifetime{60};
    std::chrono::seconds ticket_lifetime{60};
    std::chrono::seconds session_lifetime{12 * 3600};
    std::size_t max_open_challenges = 10000;
    ThrottlePolicy throttle;
    PwhashCost pwhash_cost = interactive_cost();
    std::size_t min_password_chars = 10;
};

struct Session {
    std::string username;
    Instant expires;
};

class AuthService {
public:
    // `on_change` receives the directory's JSON form after every change of users, devices or
    // invitations, outside the lock, with a number that grows with each change: concurrent requests
    // may deliver their snapshots out of order, and only the newest must be kept.
    using ChangeHandler = std::function<void(json directory, std::uint64_t version)>;
    AuthService(Directory directory, AuthSettings settings, ChangeHandler on_change);

    // A fresh nonce, valid once and for `nonce_lifetime`; nothing when too many are open.
    [[nodiscard]] std::optional<std::string> issue_challenge(Instant now);

    [[nodiscard]] Reply login(const LoginRequest& request, Instant now, std::int64_t now_unix);

    // Consumes the ticket; a session id when it was issued and has not expired or been used.
    [[nodiscard]] std::optional<std::string> redeem_ticket(std::string_view ticket, Instant now);
    [[nodiscard]] std::optional<Session> session(std::string_view id, Instant now);
    void end_session(std::string_view id);

    [[nodiscard]] Reply check_invitation(std::string_view token, std::int64_t now_unix);
    [[nodiscard]] Reply accept_invitation(std::string_view token, std::string_view password,
                                          std::int64_t now_unix);

    [[nodiscard]] json directory_json() const;
    [[nodiscard]] const AuthSettings& settings() const { return m_settings; }

private:
    struct Ticket {
        std::string username;
        Instant expires;
    };

    struct Snapshot {
        json directory;
        std::uint64_t version = 0;
    };

    // Both run with m_mutex held.
    void prune(Instant now);
    [[nodiscard]] Snapshot snapshot();
    void publish(std::optional<Snapshot> changes) const;

    AuthSettings m_settings;
    ChangeHandler m_on_change;
    std::string m_dummy_hash; // checked for unknown users so that they take as long as known ones

    mutable std::mutex m_mutex;
    Directory m_directory;
    std::uint64_t m_version = 0;
    std::map<std::string, Instant, std::less<>> m_nonces;
    std::map<std::string, Ticket, std::less<>> m_tickets;
    std::map<std::string, Session, std::less<>> m_sessions;
    std::map<std::string, FailureRecord, std::less<>> m_failures;
};

} // namespace dorvex::devserver
