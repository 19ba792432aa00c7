#include "shell/signin/sign_in.hpp"

#include "base/json_limits.hpp"
#include "base/url.hpp"
#include "shell/signin/json_text.hpp"

#include <sodium.h>

namespace dorvex::shell {
namespace {

// The server's answers are a few short members; a larger answer is treated as a transport failure
// rather than read into memory.
constexpr std::size_t answer_limit = 1024 * 1024;

std::unexpected<SignInError> failure(SignInFailure kind) {
    return std::unexpected(SignInError{.failure = kind});
}

// A request that did not reach the server: the proxy's refusal is told apart from the rest.
std::unexpected<SignInError> transport_failure(const error& cause) {
    return failure(cause.code == errc::proxy_auth ? SignInFailure::proxy_auth : SignInFailure::unreachable);
}

bool is_success(int status) {
    return status >= 200 && status <= 299;
}

// The server names its reasons with keys of the page's catalogue ("auth.device_limit"), and the page
// shows an unknown key as it is. A code that is not shaped like a key, or that claims the shell's own
// namespace (a server saying "shell.device_key" would send the user after a fault of this computer),
// counts as no code at all.
constexpr std::size_t server_code_limit = 128;

bool is_server_code(std::string_view code) {
    if (code.empty() || code.size() > server_code_limit || code.starts_with("shell.")) {
        return false;
    }
    bool segment_empty = true;
    for (const char c : code) {
        if (c == '.') {
            if (segment_empty) {
                return false;
            }
            segment_empty = true;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                   c == '-') {
            segment_empty = false;
        } else {
            return false;
        }
    }
    return !segment_empty;
}

} // namespace

result<platform::HttpResponse> ServerClient::send(platform::HttpRequest& request) const {
    request.url = m_access.origin + request.url;
    request.total_timeout = m_timeout;
    request.max_body = answer_limit;
    // Credentials go to the server, so plain http is never spoken, whatever the origin says.
    request.https_only = true;
    request.proxies = m_access.proxies;
    return platform::http_request(request, m_access.trust);
}

result<platform::HttpResponse> ServerClient::post(std::string_view path, std::string body,
                                                  std::string_view content_type) const {
    platform::HttpRequest request{.method = "POST", .url = std::string(path), .body = std::move(body)};
    // The challenge request has no body and names no type, so it goes out without this header.
    if (!content_type.empty()) {
        request.headers.emplace_back("Content-Type", std::string(content_type));
    }
    // The request is passed by reference, so the body stays in this object and can be wiped below
    // whether or not sending succeeded.
    auto answer = send(request);
    // The login body holds the password.
    sodium_memzero(request.body.data(), request.body.capacity());
    return answer;
}

result<platform::HttpResponse> ServerClient::get(std::string_view path) const {
    platform::HttpRequest request{.method = "GET", .url = std::string(path)};
    return send(request);
}

result<ServerClient> make_client(const ServerAccess& access, std::chrono::milliseconds timeout) {
    auto origin = url::parse(access.origin);
    // Parsing serves only as a check: the client is built from the access data as given, and its
    // origin text is later joined directly to each path.
    if (!origin || origin->scheme != "https" || !origin->has_origin()) {
        return fail(errc::invalid_argument, "the server origin is not an https address");
    }
    return ServerClient(access, timeout);
}

sign_in_result<std::string> request_nonce(const ServerClient& client) {
    auto answer = client.post("/auth/challenge", {});
    if (!answer) {
        return transport_failure(answer.error());
    }
    return judge_challenge_answer(*answer);
}

sign_in_result<std::string> judge_challenge_answer(const platform::HttpResponse& answer) {
    // An error status means unreachable whatever the body says. For other statuses the body
    // decides, and one without a string "nonce" is reported the same way.
    if (answer.status >= 400 && answer.status <= 599) {
        return failure(SignInFailure::unreachable);
    }
    auto body = parse_json(answer.body);
    if (!body || !body->is_object()) {
        return failure(SignInFailure::unreachable);
    }
    const auto nonce = body->find("nonce");
    if (nonce == body->end() || !nonce->is_string()) {
        return failure(SignInFailure::unreachable);
    }
    return nonce->get<std::string>();
}

std::array<std::uint8_t, device_signature_size> sign_nonce(const DeviceKey& key, std::string_view login_tag,
                                                           std::string_view nonce) {
    std::string message;
    message.reserve(login_tag.size() + nonce.size());
    // Tag and nonce are joined with nothing between them: "ab" and "cd" are signed as "abcd". The
    // signature verifies only over these same bytes in this order.
    message += login_tag;
    message += nonce;
    return key.sign(std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
}

std::string login_body(std::string_view username, std::string_view password, std::string_view nonce,
                       std::span<const std::uint8_t> public_key, std::span<const std::uint8_t> signature,
                       std::string_view device_name) {
    std::string body;
    // Hex doubles the length, so a 32-byte Ed25519 public key and a 64-byte signature take 64 +
    // 128 = 192 characters. Member names, quotes and punctuation use 86 of the 128, and the rest
    // leaves room for escapes.
    body.reserve(128 + username.size() + password.size() + nonce.size() + device_name.size() + 192);
    body += "{\"deviceName\":";
    append_json_string(body, device_name);
    body += ",\"nonce\":";
    append_json_string(body, nonce);
    body += ",\"password\":";
    append_json_string(body, password);
    body += ",\"publicKey\":";
    append_json_string(body, to_hex(public_key));
    body += ",\"signature\":";
    append_json_string(body, to_hex(signature));
    body += ",\"username\":";
    append_json_string(body, username);
    body += '}';
    return body;
}

sign_in_result<std::string> judge_login_answer(const platform::HttpResponse& answer) {
    // An empty or malformed body is read as null: only the status decides then.
    auto parsed = parse_json(answer.body);
    const json body = parsed ? std::move(*parsed) : json(nullptr);
    if (is_success(answer.status)) {
        if (body.is_object()) {
            if (const auto ticket = body.find("ticket"); ticket != body.end() && ticket->is_string()) {
                return ticket->get<std::string>();
            }
        }
        return failure(SignInFailure::unexpected);
    }
    if (body.is_object()) {
        if (const auto code = body.find("code"); code != body.end() && code->is_string()) {
            if (auto text = code->get<std::string>(); is_server_code(text)) {
                return std::unexpected(
                    SignInError{.failure = SignInFailure::server_refused, .server_code = std::move(text)});
            }
        }
    }
    return failure(answer.status >= 500 && answer.status <= 599 ? SignInFailure::unreachable
                                                                : SignInFailure::unexpected);
}

sign_in_result<std::string> request_ticket(const ServerClient& client, std::string body) {
    auto answer = client.post("/auth/login", std::move(body), "application/json");
    if (!answer) {
        return transport_failure(answer.error());
    }
    return judge_login_answer(*answer);
}

sign_in_result<std::string> sign_in(const platform::Services& services, const SignInOptions& options,
                                    const std::string& username, std::string_view password) {
    // The key's secret bytes are wiped when `key` goes out of scope, however the attempt ends.
    auto key = load_device_key(services);
    // Loading can create and store a new key, so an attempt that fails later may still leave one
    // on disk. The key error is carried along to tell the causes apart.
    if (!key) {
        return std::unexpected(SignInError{.failure = SignInFailure::device_key, .key_error = key.error()});
    }
    auto client = make_client(options.server, options.timeout);
    if (!client) {
        return failure(SignInFailure::bad_origin);
    }
    // Each attempt asks for its own nonce, because the signature below covers it.
    auto nonce = request_nonce(*client);
    if (!nonce) {
        // The failure is passed on unchanged, so the caller sees the kind that request_nonce
        // chose.
        return std::unexpected(nonce.error());
    }
    const auto signature = sign_nonce(*key, options.login_tag, *nonce);
    // The public key is sent with the signature, so the body carries both the key and what it
    // signed.
    return request_ticket(*client, login_body(username, password, *nonce, key->public_key(), signature,
                                              platform::device_name()));
}

bool server_status(const ServerAccess& server, std::chrono::milliseconds timeout) {
    return probe_server(server, timeout) == ServerReach::up;
}

ServerReach probe_server(const ServerAccess& server, std::chrono::milliseconds timeout) {
    auto client = make_client(server, timeout);
    if (!client) {
        return ServerReach::down;
    }
    auto answer = client->get("/health");
    if (!answer) {
        return answer.error().code == errc::proxy_auth ? ServerReach::proxy_auth : ServerReach::down;
    }
    return is_success(answer->status) ? ServerReach::up : ServerReach::down;
}

} // namespace dorvex::shell
