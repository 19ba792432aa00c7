#include "http_redirect.hpp"

#include "base/url.hpp"

#include <algorithm>
#include <cctype>

namespace dorvex::platform {

result<HttpHop> redirected(const HttpRequest& request, const HttpHop& from, long status,
                           const std::string& location) {
    const auto first = url::parse(request.url);
    const auto next = url::parse(location);
    if (!first || !next) {
        return fail(errc::network, "a redirect leads to an address that is not one");
    }
    const bool https_only = request.https_only || first->scheme == "https";
    if (next->scheme != "https" && (https_only || next->scheme != "http")) {
        return fail(errc::network,
                    "a redirect leads to a protocol that is not allowed (" + next->scheme + ")");
    }
    HttpHop hop{.url = location,
                .method = from.method,
                .with_body = from.with_body,
                .first_origin = same_origin(*first, *next)};
    if ((status == 303 && from.method != "HEAD") ||
        ((status == 301 || status == 302) && from.method == "POST")) {
        hop.method = "GET";
        hop.with_body = false;
    }
    return hop;
}

bool carries_credentials(std::string_view header) {
    const auto is = [&](std::string_view name) {
        return std::equal(header.begin(), header.end(), name.begin(), name.end(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    return is("authorization") || is("cookie");
}

} // namespace dorvex::platform
