/*
 * Checks how url::parse splits and normalises absolute addresses, what it refuses, and which pairs
 * same_origin treats as equal.
 */
#include "base/url.hpp"

#include <gtest/gtest.h>

namespace dorvex {
namespace {

TEST(Url, ParsesOriginPartsInLowerCaseWithDefaultPorts) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        std::optional<int> port;
    };
    // Port 443 is filled in for https, an unknown scheme with a host reports 0, and an address
    // without a host part has no port at all. In the last case the text before the @ is user
    // information, so the host is what follows it.
    const Case cases[] = {
        {"https://Example.COM/path?q=1#f", "https", "example.com", 443},
        {"HTTP://example.com:8080/", "http", "example.com", 8080},
        {"dorvex://localhost/public.html", "dorvex", "localhost", 0},
        {"about:blank", "about", "", std::nullopt},
        {"data:text/html,hi", "data", "", std::nullopt},
        {"javascript:alert(1)", "javascript", "", std::nullopt},
        {"https://server@evil.example/", "https", "evil.example", 443},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = url::parse(c.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->scheme, c.scheme);
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
    }
}

TEST(Url, RefusesTextThatIsNoAbsoluteUrl) {
    for (const char* text : {"", "/public.html", "not a url", "://x", "1http://x/", "https://"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(url::parse(text).has_value());
    }
}

TEST(Url, SameOriginComparesSchemeHostAndPort) {
    const auto a = *url::parse("https://server.example/app");
    // Upper-case letters and a spelled-out default port make no difference to the origin.
    EXPECT_TRUE(same_origin(a, *url::parse("https://SERVER.example:443/other")));
    EXPECT_FALSE(same_origin(a, *url::parse("http://server.example/")));
    EXPECT_FALSE(same_origin(a, *url::parse("https://server.example:8443/")));
    EXPECT_FALSE(same_origin(a, *url::parse("https://server.example.evil/")));
    // An address without a host has no origin to share, so it does not even match itself.
    EXPECT_FALSE(same_origin(*url::parse("about:blank"), *url::parse("about:blank")));
}

} // namespace
} // namespace dorvex
