#pragma once

#include "base/result.hpp"
#include "base/secret.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvex::platform {

class Clock;

enum class ProxyKind { direct, http, https, socks5 };

// One way out to a server: straight, or through one proxy. A proxy's credentials come only from the
// system's own settings; they are secrets and are wiped when the route goes.
struct ProxyRoute {
    ProxyKind kind = ProxyKind::direct;
    std::string host; // a name, an IPv4 address or an IPv6 address without brackets; empty for direct
    std::uint16_t port = 0;
    secret_text user;
    secret_text password;

    // "http://host:port", "socks5h://[::1]:1080", ...: the form libcurl takes, without credentials.
    // Empty for direct.
    [[nodiscard]] std::string address() const;
};

// The routes for one address in the order the system wants them tried; never empty. Shared, because
// the cache hands the same decision to every request for the host while it holds.
using ProxyRoutes = std::shared_ptr<const std::vector<ProxyRoute>>;

[[nodiscard]] ProxyRoutes direct_route();

// The system's proxy decision for a request address ("https://host:port/path"). Lookups may block (an
// automatic configuration script may be fetched and run): they are made on worker threads only, never
// on the window thread. Implementations are safe to call from several threads at once. A failed lookup
// is an error, and the request that needed it fails as the engine's would: it is never sent some
// other way than the system says.
class ProxyResolver {
public:
    virtual ~ProxyResolver() = default;
    [[nodiscard]] virtual result<ProxyRoutes> lookup(std::string_view url) = 0;
};

// How long one host's decision is reused before the system is asked again: long enough that the
// sign-in's two requests, the status probe every 10 s and the update's requests share one lookup,
// short enough that a changed setting counts within a minute.
inline constexpr std::chrono::seconds proxy_decision_lifetime{30};

// Reuses each decision for its scheme, host and port for `proxy_decision_lifetime` by `clock`. Failed
// lookups are not kept. `clock` must outlive the resolver.
[[nodiscard]] std::unique_ptr<ProxyResolver> make_cached_proxy_resolver(std::unique_ptr<ProxyResolver> system,
                                                                        Clock& clock);

// The decision of the system this program is built for (see the README's "Proxies"), uncached.
[[nodiscard]] std::unique_ptr<ProxyResolver> make_system_proxy_resolver();

// One entry of a system's proxy list as a URI: "direct://", "http://[user:password@]host:port",
// "https://…", "socks://…" or "socks5://…" (socks5, names resolved by the proxy). User and password
// are percent-decoded. Nothing for kinds this client cannot speak (socks4, ftp, …) and for malformed
// entries: the caller leaves them out of the list.
[[nodiscard]] std::optional<ProxyRoute> parse_proxy_uri(std::string_view uri);

// The cache's key for an address: its scheme, host and port (the default port filled in), in lower
// case; nothing when the address has no host.
[[nodiscard]] std::optional<std::string> proxy_cache_key(std::string_view address);

} // namespace dorvex::platform
