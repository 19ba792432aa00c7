/*
 * Decides which addresses may be opened, by comparing parsed URLs instead of their text. An
 * address that does not parse is refused by each rule. A server origin that does not parse only
 * matches nothing, so is_allowed_url still accepts about: and local asset addresses then.
 */
#include "shell/nav/address_rules.hpp"

#include "base/url.hpp"
#include "runtime/asset_origin.hpp"

namespace dorvex::shell {

std::string server_origin_from(std::string_view setting) {
    // Callers append paths that begin with "/", so a slash left here would be doubled. A setting
    // made only of slashes becomes empty.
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
    return target->scheme == "about" || runtime::is_local_asset_url(*target);
}

bool is_allowed_elements_url(std::string_view server_origin, std::string_view address) {
    const auto target = url::parse(address);
    if (!target) {
        return false;
    }
    if (const auto server = url::parse(server_origin); server && dorvex::same_origin(*server, *target)) {
        return true;
    }
    // "about:" takes 6 characters and "blank" 5, so a length of 11 leaves no room for a query or
    // fragment. The length test also keeps substr(6) within the text.
    return target->scheme == "about" && target->text.size() == 11 && (target->text.substr(6) == "blank");
}

bool is_allowed_frame_url(std::string_view address) {
    const auto target = url::parse(address);
    if (!target) {
        return false;
    }
    const auto& scheme = target->scheme;
    return scheme == "http" || scheme == "https" || scheme == "blob" || scheme == "data" || scheme == "about";
}

} // namespace dorvex::shell
