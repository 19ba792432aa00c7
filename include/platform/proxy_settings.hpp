#pragma once

#include "platform/proxy_resolver.hpp"

#include <string_view>

namespace dorvex::platform {

// The routes for `url` from proxy settings in the form Windows keeps them (the user's manual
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
                                                       std::string_view url);

} // namespace dorvex::platform
