#include "shell/nav/address_rules.hpp"

#include "base/url.hpp"
#include "runtime/asset_origin.hpp"

namespace dorvex::shell {

std::string server_origin_from(std::string_view setting) {
    while (setting.ends_with('/')) {
        setting.remove_suffix(1);
    }
    return std::string(setting);
}

bool same_origin(std::string_view server_origin, std::string_view address) {
    const auto server = url::parse(server_origin);
    const auto target = url::parse(address);
    return server && target && dorvex::same_origin(*server, *target);
}

bool is_about_url(std::string_view address) {
    const auto target = url::parse(address);
    return target && target->scheme == "about";
}

bool is_allowed_url(std::string_view server_origin, std::string_view address) {
    const auto target = url::parse(address);
    if (!target) {
        return false;
    }
    if (const auto server = url::parse(server_origin); server && dorvex::same_origin(*server, *target)) {
        return true;
    }
    if (target->scheme == "about" || target->scheme == runtime::asset_scheme) {
        return true;
    }
    return (target->scheme == "http" || target->scheme == "https") && target->host == runtime::asset_http_host;
}

} // namespace dorvex::shell
