#pragma once

#include "platform/http_client.hpp"
#include "platform/services.hpp"
#include "shell/signin/device_key.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace dorvex::shell {

inline constexpr std::chrono::milliseconds sign_in_timeout = std::chrono::seconds(30);
inline constexpr std::chrono::milliseconds server_status_timeout = std::chrono::seconds(5);

// Where the server is and how it is trusted.
struct ServerAccess {
    std::string origin; // scheme, host and port, without a trailing "/"
    platform::TlsTrust trust;
    platform::ProxyResolver* proxies = nullptr; // the system's proxy decision; none: the environment's
};

// An HTTPS client for the server origin whose every request, reading the answer included, must end
// within its time-out. Each request opens its own connection.
class ServerClient {
public:
    ServerClient(ServerAccess access, std::chrono::milliseconds timeout)
        : m_access(std::move(access)), m_timeout(timeout) {}

    [[nodiscard]] result<platform::HttpResponse> post(std::string_view path, std::string body,
                                                      std::string_view content_type = {}) const;
    [[nodiscard]] result<platform::HttpResponse> get(std::string_view path) const;

private:
    [[nodiscard]] result<platform::HttpResponse> send(platform::HttpRequest& request) const;

    ServerAccess m_access;
    std::chrono::milliseconds m_timeout;
};

// Fails when the origin is not an https address.
[[nodiscard]] result<ServerClient> make_client(const ServerAccess& access, std::chrono::milliseconds timeout);

struct SignInOptions {
    ServerAccess server;
    std::string login_tag; // signed in front of every nonce; must match the server's
    std::chrono::milliseconds timeout = sign_in_timeout;
};

// Why a sign-in ended without a ticket.
enum class SignInFailure {
    device_key,     // no device key (see `key_error`)
    bad_origin,     // the server origin is not an https address
    unreachable,    // no answer, an answer that is not one, or a server error without a code
    proxy_auth,     // the way out is a proxy that wants credentials the system's settings do not give
    unexpected,     // an answer of the right kind whose content makes no sense
    server_refused, // the server said no, in its own words (`server_code`)
};

struct SignInError {
    SignInFailure failure = SignInFailure::unexpected;
    std::string server_code;                                   // only for server_refused
    DeviceKeyError key_error = DeviceKeyError::no_data_folder; // only for device_key

    friend bool operator==(const SignInError&, const SignInError&) = default;
};

template <class T> using sign_in_result = std::expected<T, SignInError>;

// The steps of a sign-in.
[[nodiscard]] sign_in_result<std::string> request_nonce(const ServerClient& client);
// The challenge answer's meaning: the nonce, or `unreachable` for anything else.
[[nodiscard]] sign_in_result<std::string> judge_challenge_answer(const platform::HttpResponse& answer);
// The login tag followed by the nonce's bytes, signed with the device key.
[[nodiscard]] std::array<std::uint8_t, device_signature_size>
sign_nonce(const DeviceKey& key, std::string_view login_tag, std::string_view nonce);
// The login request: compact JSON, members in ascending order of their names.
[[nodiscard]] std::string login_body(std::string_view username, std::string_view password,
                                     std::string_view nonce, std::span<const std::uint8_t> public_key,
                                     std::span<const std::uint8_t> signature, std::string_view device_name);
[[nodiscard]] sign_in_result<std::string> request_ticket(const ServerClient& client, std::string body);

// The login answer's meaning: the ticket on a 2xx answer that holds one; otherwise the server's own
// code when its body carries one, `unreachable` for a 5xx answer without one, `unexpected` for the rest.
[[nodiscard]] sign_in_result<std::string> judge_login_answer(const platform::HttpResponse& answer);

// User name and password in, one-time ticket out. Loads the device key, asks for a nonce, signs it
// and posts the login.
[[nodiscard]] sign_in_result<std::string> sign_in(const platform::Services& services,
                                                  const SignInOptions& options, const std::string& username,
                                                  std::string_view password);

// Whether the server answers its health probe with a 2xx status within the time-out.
[[nodiscard]] bool server_status(const ServerAccess& server,
                                 std::chrono::milliseconds timeout = server_status_timeout);

// The probe's answer with the one transport failure the page tells apart: a proxy on the way that
// wants credentials the system's settings do not give.
enum class ServerReach { up, down, proxy_auth };
[[nodiscard]] ServerReach probe_server(const ServerAccess& server,
                                       std::chrono::milliseconds timeout = server_status_timeout);

} // namespace dorvex::shell
