#pragma once

#include "base/result.hpp"
#include "platform/cancel.hpp"
#include "platform/proxy_resolver.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace dorvex::platform {

// One HTTP exchange. Each call opens its own connection and closes it afterwards: nothing is reused
// between calls, so a stale or poisoned connection can never carry over from one request to the next.
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds total_timeout{0};   // 0 = none
    std::chrono::milliseconds connect_timeout{0}; // 0 = library default
    std::chrono::milliseconds read_timeout{0};  // no byte received for this long ends the transfer; 0 = none
    std::size_t max_body = 16u * 1024u * 1024u; // a larger body fails with errc::network
    // When set, the body is streamed here instead of collected; return false to abort.
    std::function<bool(std::span<const std::uint8_t> chunk, std::optional<std::uint64_t> content_length)>
        on_chunk;
    bool https_only = false; // also holds for every address a redirect leads to
    // Redirects (301, 302, 303, 307, 308) followed, at most this many; 0 hands a redirect back as the
    // answer. Each address a redirect leads to gets its own proxy decision and its own trust, as if it
    // had been asked for. A redirect leads only to http or https, and to https alone with https_only or
    // when the request began on https; 303, and 301 and 302 after a POST, go on as a GET without the
    // body; the Authorization and Cookie headers are not sent to another origin.
    int max_redirects = 0;
    // Checked while the request waits; a cancelled token ends it within about a tenth of a second
    // with errc::gone, and a request made after it was cancelled fails at once.
    const CancelToken* cancel = &program_cancel();
    // The system's proxy decision for the address: its routes are tried in order, each with what is
    // left of the total time-out, moving on when a route cannot reach the server (the proxy is
    // unreachable or refuses the tunnel). Without one, libcurl reads the proxy environment variables.
    ProxyResolver* proxies = nullptr;
};

struct HttpResponse {
    int status = 0;
    std::string body;
    std::optional<std::uint64_t> content_length;
};

// Certificates trusted besides the system store (PEM, possibly several concatenated) for one host:
// the development server's. Requests to any other host, a redirect's included, are checked against the
// system store alone. Certificate checking is never switched off; this only widens the set of trusted
// roots, for that host.
struct TlsTrust {
    std::string extra_pem;
    std::string host; // "localhost", "127.0.0.1", "[::1]", as url::parse gives it; none when empty
};

// Performs the request. Any HTTP status is a successful exchange (the caller judges it); failures are
// errc::timeout for time-outs, errc::tls for certificate or handshake failures and errc::network for
// everything else (no connection, a body over max_body, an aborted stream, a refused non-https URL);
// errc::gone when the request's cancel token ended it; errc::proxy_auth when the way out went through
// a proxy that wanted credentials the system's settings do not give (or refused the ones they give).
// Certificates are checked end to end with the server, through a proxy's tunnel too; the extra
// certificates of `trust` apply to the server of their host only, never to an https proxy.
[[nodiscard]] result<HttpResponse> http_request(const HttpRequest& request, const TlsTrust& trust);

} // namespace dorvex::platform
