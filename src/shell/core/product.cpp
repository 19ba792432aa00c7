#include "shell/core/product.hpp"

#include "base/build_settings.hpp"
#include "base/json_limits.hpp"
#include "runtime/asset_origin.hpp"

namespace dorvex::shell {

std::string sign_in_page_url() {
    return runtime::local_asset_url(sign_in_page_path);
}

std::string product_name_from(std::string_view settings_document) {
    const auto settings = parse_json(settings_document);
    if (settings && settings->is_object()) {
        const auto name = settings->find("productName");
        if (name != settings->end() && name->is_string()) {
            return name->get<std::string>();
        }
    }
    return "dorvex-shell";
}

const std::string& product_name() {
    // A function-local static is initialised once even when first used by several threads at once.
    static const std::string name = product_name_from(build::settings_document);
    return name;
}

} // namespace dorvex::shell
