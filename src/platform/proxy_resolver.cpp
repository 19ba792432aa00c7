#include "platform/proxy_resolver.hpp"

#include "base/url.hpp"
#include "curl_library.hpp"
#include "platform/services.hpp"

#include <cstring>
#include <curl/curl.h>
#include <map>
#include <mutex>

namespace dorvex::platform {
namespace {

struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// A part of a parsed URI that is no secret (scheme, host, port).
std::optional<std::string> url_part(CURLU* handle, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, flags) != CURLUE_OK || text == nullptr) {
        return std::nullopt;
    }
    std::string value(text);
    curl_free(text);
    return value;
}

// The user or password of a parsed URI, percent-decoded, straight into the wiping type: libcurl's
// copy is overwritten as it is freed.
secret_text secret_part(CURLU* handle, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, CURLU_URLDECODE) != CURLUE_OK || text == nullptr) {
        return {};
    }
    secret_text value(text);
    wipe_bytes(text, std::strlen(text));
    curl_free(text);
    return value;
}

std::optional<ProxyKind> kind_of(std::string_view scheme) {
    if (scheme == "http") {
        return ProxyKind::http;
    }
    if (scheme == "https") {
        return ProxyKind::https;
    }
    // GIO's "socks" means: whichever SOCKS version the proxy speaks, 5 first. This client speaks 5.
    if (scheme == "socks" || scheme == "socks5" || scheme == "socks5h") {
        return ProxyKind::socks5;
    }
    return std::nullopt;
}

std::uint16_t default_port(ProxyKind kind) {
    switch (kind) {
    case ProxyKind::http:
        return 8080;
    case ProxyKind::https:
        return 443;
    case ProxyKind::socks5:
        return 1080;
    case ProxyKind::direct:
        break;
    }
    return 0;
}

class CachedProxyResolver final : public ProxyResolver {
public:
    CachedProxyResolver(std::unique_ptr<ProxyResolver> system, Clock& clock)
        : m_system(std::move(system)), m_clock(clock) {}

    result<ProxyRoutes> lookup(std::string_view url) override {
        const auto key = proxy_cache_key(url);
        if (!key) {
            return m_system->lookup(url);
        }
        const auto now = m_clock.monotonic_now();
        {
            std::lock_guard lock(m_mutex);
            // Decisions may carry a proxy's password: none is kept past its time.
            std::erase_if(m_decisions, [now](const auto& entry) { return entry.second.until <= now; });
            if (const auto found = m_decisions.find(*key);
                found != m_decisions.end() && now < found->second.until) {
                return found->second.routes;
            }
        }
        // The lookup may take long (a configuration script): no lock is held across it. Two requests
        // for the same host at once may both ask; the later answer is kept.
        auto routes = m_system->lookup(url);
        if (!routes) {
            return routes;
        }
        std::lock_guard lock(m_mutex);
        m_decisions.insert_or_assign(*key,
                                     Decision{.routes = *routes, .until = now + proxy_decision_lifetime});
        return routes;
    }

private:
    struct Decision {
        ProxyRoutes routes;
        std::chrono::steady_clock::time_point until;
    };

    std::unique_ptr<ProxyResolver> m_system;
    Clock& m_clock;
    std::mutex m_mutex;
    std::map<std::string, Decision, std::less<>> m_decisions;
};

} // namespace

std::string ProxyRoute::address() const {
    const char* scheme = nullptr;
    switch (kind) {
    case ProxyKind::direct:
        return {};
    case ProxyKind::http:
        scheme = "http://";
        break;
    case ProxyKind::https:
        scheme = "https://";
        break;
    case ProxyKind::socks5:
        // The proxy resolves the server's name, as GIO's SOCKS 5 client does.
        scheme = "socks5h://";
        break;
    }
    const bool ipv6 = host.find(':') != std::string::npos;
    return std::string(scheme) + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

ProxyRoutes direct_route() {
    static const ProxyRoutes direct = [] {
        std::vector<ProxyRoute> routes(1);
        return std::make_shared<const std::vector<ProxyRoute>>(std::move(routes));
    }();
    return direct;
}

std::optional<ProxyRoute> parse_proxy_uri(std::string_view uri) {
    if (uri == "direct://") {
        return ProxyRoute{};
    }
    // The URI may carry a password: libcurl's copies of it are overwritten as libcurl frees them, once
    // the library is started, and the copy it reads from is wiped at once.
    (void)curl_library_ready();
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle) {
        return std::nullopt;
    }
    std::string text(uri);
    const auto set = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
    wipe_string(text);
    if (set != CURLUE_OK) {
        return std::nullopt;
    }
    const auto scheme = url_part(handle.get(), CURLUPART_SCHEME);
    const auto kind = scheme ? kind_of(*scheme) : std::nullopt;
    auto host = url_part(handle.get(), CURLUPART_HOST);
    if (!kind || !host || host->empty()) {
        return std::nullopt;
    }
    if (host->size() > 2 && host->front() == '[' && host->back() == ']') {
        *host = host->substr(1, host->size() - 2);
    }
    ProxyRoute route{.kind = *kind, .host = std::move(*host), .port = default_port(*kind)};
    if (const auto port = url_part(handle.get(), CURLUPART_PORT)) {
        const long number = std::strtol(port->c_str(), nullptr, 10);
        if (number <= 0 || number > 65535) {
            return std::nullopt;
        }
        route.port = static_cast<std::uint16_t>(number);
    }
    route.user = secret_part(handle.get(), CURLUPART_USER);
    route.password = secret_part(handle.get(), CURLUPART_PASSWORD);
    return route;
}

std::optional<std::string> proxy_cache_key(std::string_view address) {
    auto parsed = url::parse(address);
    if (!parsed || parsed->host.empty()) {
        return std::nullopt;
    }
    return parsed->scheme + "://" + parsed->host + ":" + std::to_string(parsed->port.value_or(0));
}

std::unique_ptr<ProxyResolver> make_cached_proxy_resolver(std::unique_ptr<ProxyResolver> system,
                                                          Clock& clock) {
    return std::make_unique<CachedProxyResolver>(std::move(system), clock);
}

} // namespace dorvex::platform
