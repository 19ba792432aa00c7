#pragma once

#include "base/url.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dorvex::runtime {

// The shell's local asset origin, exactly the one form this backend serves: the custom scheme
// "dorvex" on the host "localhost", with no port and no user information. Look-alikes are not
// local: the engine sends every "*.localhost" name to 127.0.0.1 by itself, so an http(s) form of
// the name would belong to whatever process listens on loopback.
inline constexpr std::string_view asset_scheme = "dorvex";
inline constexpr std::string_view asset_scheme_host = "localhost";
inline constexpr std::string_view asset_origin = "dorvex://localhost";

// The address of an embedded file ("/index.html") at the local asset origin: the only form in
// which the shell names its own pages.
[[nodiscard]] std::string local_asset_url(std::string_view path);

// True only for addresses of the local asset origin in its one exact form: the scheme in any case,
// the host exactly "localhost", then nothing but a path, query or fragment.
[[nodiscard]] bool is_local_asset_url(const url& address);
[[nodiscard]] bool is_local_asset_url(std::string_view address);

struct Asset {
    std::string bytes;
    std::string_view content_type;
};

// Looks up an embedded file by its exact path ("/index.html"); nothing when there is none.
using AssetSource = std::function<std::optional<Asset>(std::string_view path)>;

} // namespace dorvex::runtime
