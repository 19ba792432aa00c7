#pragma once

#include "base/result.hpp"
#include "platform/http_client.hpp"

#include <string>
#include <string_view>

namespace dorvex::platform {

// One exchange of a request: the address it goes to and what of the caller's request it carries. The
// HTTP client follows redirects itself, one exchange each, so that every address gets its own proxy
// decision and its own trust.
struct HttpHop {
    std::string url;
    std::string method;
    bool with_body = true;
    bool first_origin = true; // on the origin the request began on: the caller's credentials go along
};

// The exchange a redirect with `status` to `location` (absolute) leads to after `from`, or why it is
// not made: only to http and https, and to https alone where the request allows only https or began on
// https. 303 (and 301 and 302 after a POST) goes on as a GET without the body, as browsers and
// libcurl do.
[[nodiscard]] result<HttpHop> redirected(const HttpRequest& request, const HttpHop& from, long status,
                                         const std::string& location);

// Whether a request header carries the caller's credentials (Authorization, Cookie), which are not
// sent to another origin than the request's own.
[[nodiscard]] bool carries_credentials(std::string_view header);

} // namespace dorvex::platform
