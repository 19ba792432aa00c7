#pragma once

#include "platform/proxy_resolver.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dorvex::platform {

// The routes for `address` from proxy settings in the form Windows keeps them (the user's manual
// settings, or what an automatic configuration gave):
// - `proxy`: entries separated by ";" or white space, each "host[:port]" for every scheme or
//   "<scheme>=host[:port]" for one ("http=…", "https=…"); an entry may name its proxy's own kind
//   ("https://host:port"). The request's scheme picks the entries made for it, else those for every
//   scheme. "socks=" entries (SOCKS 4 to Windows) and other schemes' entries are not used. A proxy
//   without a port listens on 80.
// - `bypass`: entries separated by ";" or white space, matched without regard to case against the
//   request's host: "*" stands for any run of characters, an entry may carry a scheme ("https://…")
//   or a port (":8443") that must then match too, and "<local>" matches every host name without a dot.
// Direct when the host is bypassed or no entry applies; the proxies in their order otherwise.
[[nodiscard]] ProxyRoutes routes_from_windows_settings(std::string_view proxy, std::string_view bypass,
                                                       std::string_view address);

// The routes for `address` from the proxy environment variables, read as libcurl reads them: for https
// `https_proxy` or `HTTPS_PROXY`, for http `http_proxy` (never `HTTP_PROXY`), then `all_proxy` or
// `ALL_PROXY`; a value without a scheme is an http proxy. `no_proxy` (or `NO_PROXY`) lists hosts, by
// commas, that go direct: "*" for all, otherwise the host itself or any name below it (".corp" and
// "corp" both match "s.corp"). `variable` gives a variable's value, or nothing when it is unset.
[[nodiscard]] ProxyRoutes
routes_from_environment(const std::function<std::optional<std::string>(const char*)>& variable,
                        std::string_view address);

} // namespace dorvex::platform
