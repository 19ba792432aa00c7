#pragma once

#include "base/url.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dorvex::runtime {

// The shell's local asset origin: the custom scheme form "dorvex://localhost" used by the engines
// that support custom schemes, and the reserved http host "dorvex.localhost" for those that do not.
inline constexpr std::string_view asset_scheme = "dorvex";
inline constexpr std::string_view asset_scheme_host = "localhost";
inline constexpr std::string_view asset_http_host = "dorvex.localhost";
inline constexpr std::string_view asset_origin = "dorvex://localhost";

// True for pages of the local asset origin in either form.
[[nodiscard]] bool is_local_asset_url(const url& address);

struct Asset {
    std::string bytes;
    std::string_view content_type;
};

// Looks up an embedded file by its exact path ("/public.html"); nothing when there is none.
using AssetSource = std::function<std::optional<Asset>(std::string_view path)>;

} // namespace dorvex::runtime
