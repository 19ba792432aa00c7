#include "runtime/asset_origin.hpp"

namespace dorvex::runtime {

bool is_local_asset_url(const url& address) {
    if (address.scheme == asset_scheme) {
        return address.host == asset_scheme_host;
    }
    return (address.scheme == "http" || address.scheme == "https") && address.host == asset_http_host;
}

} // namespace dorvex::runtime
