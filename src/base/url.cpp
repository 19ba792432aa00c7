/*
 * Splits absolute URLs into lower-case scheme, lower-case host and port with libcurl, so that two
 * addresses can be compared by origin, and percent-encodes text for use inside a URL. The original
 * text is kept unchanged beside the parts. Default ports are filled in while parsing, which lets
 * the comparison test plain fields.
 */
#include "base/url.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <curl/curl.h>
#include <memory>

namespace dorvex {
namespace {

struct url_handle_deleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct curl_string_deleter {
    void operator()(char* text) const { curl_free(text); }
};
using curl_string = std::unique_ptr<char, curl_string_deleter>;

// libcurl allocates the text it returns; curl_string frees it once it is copied, even if the copy
// throws. A part the URL lacks gives nullopt.
std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
    char* out = nullptr;
    if (curl_url_get(handle, which, &out, flags) != CURLUE_OK || out == nullptr) {
        return std::nullopt;
    }
    curl_string owned(out);
    return std::string(owned.get());
}

std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<int> default_port(std::string_view scheme) {
    if (scheme == "http")
        return 80;
    if (scheme == "https")
        return 443;
    return std::nullopt;
}

} // namespace

result<url> url::parse(std::string_view text) {
    // A NUL must be refused here: libcurl reads a C string and would check only the characters
    // before it, while the result would keep the whole text.
    if (text.empty() || text.find('\0') != std::string_view::npos) {
        return fail(errc::parse, "empty URL");
    }
    std::unique_ptr<CURLU, url_handle_deleter> handle(curl_url());
    if (!handle) {
        return fail(errc::unknown, "out of memory");
    }
    const std::string owned(text);
    // The URL standard's scheme grammar: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":".
    const auto colon = owned.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(owned[0])) ||
        !std::all_of(owned.begin(), owned.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; })) {
        return fail(errc::parse, "not an absolute URL");
    }
    // Non-special schemes ("dorvex:") are accepted as they are; nothing is guessed.
    if (curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        // libcurl wants an authority; "about:blank" and similar have none. Such URLs have a scheme
        // and no origin; anything that claims an authority but did not parse is refused.
        if (owned.compare(colon, 3, "://") == 0) {
            return fail(errc::parse, "not a valid URL");
        }
        // "about:blank" ends here as scheme "about" with an empty host and no port.
        return url{owned, lower(owned.substr(0, colon)), {}, std::nullopt};
    }
    url parsed;
    parsed.text = owned;
    parsed.scheme = lower(part(handle.get(), CURLUPART_SCHEME).value_or(""));
    parsed.host = lower(part(handle.get(), CURLUPART_HOST).value_or(""));
    if (auto port = part(handle.get(), CURLUPART_PORT)) {
        int value = 0;
        std::from_chars(port->data(), port->data() + port->size(), value);
        parsed.port = value;
    } else {
        parsed.port = default_port(parsed.scheme);
        if (!parsed.port && !parsed.host.empty()) {
            parsed.port = 0; // a scheme without a default port: its origin is scheme and host alone
        }
    }
    return parsed;
}

std::string percent_encode(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // The unreserved characters of the URI standard stay as they are. Everything else is
        // encoded byte by byte, so "/" (0x2F) becomes "%2F" and a two-byte UTF-8 character becomes
        // two escapes.
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0x0f]);
        }
    }
    return out;
}

// Both sides need an origin, so two "about:blank" pages are not the same origin even though their
// fields are equal.
bool same_origin(const url& a, const url& b) {
    return a.has_origin() && b.has_origin() && a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

} // namespace dorvex
