#include "runtime/asset_origin.hpp"

#include <cctype>

namespace dorvex::runtime {
namespace {

bool starts_with_origin(std::string_view text) {
    // "dorvex://localhost", compared on the text as written: a parser's normalisation (of case in
    // the host, a trailing dot, percent-encoding, user information or a port) must not turn a
    // look-alike into the shell's own origin.
    const std::string_view scheme_part = "dorvex://";
    if (text.size() < scheme_part.size() + asset_scheme_host.size()) {
        return false;
    }
    for (std::size_t i = 0; i < scheme_part.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != scheme_part[i]) {
            return false;
        }
    }
    if (text.substr(scheme_part.size(), asset_scheme_host.size()) != asset_scheme_host) {
        return false;
    }
    const auto rest = text.substr(scheme_part.size() + asset_scheme_host.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

} // namespace

std::string local_asset_url(std::string_view path) {
    std::string address(asset_origin);
    if (path.empty() || path.front() != '/') {
        address += '/';
    }
    address += path;
    return address;
}

bool is_local_asset_url(const url& address) {
    return address.scheme == asset_scheme && address.host == asset_scheme_host &&
           starts_with_origin(address.text);
}

bool is_local_asset_url(std::string_view address) {
    const auto parsed = url::parse(address);
    return parsed && is_local_asset_url(*parsed);
}

} // namespace dorvex::runtime
