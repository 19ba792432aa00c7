#include "platform/proxy_resolver.hpp"

#include "fake_clock.hpp"
#include "platform/proxy_settings.hpp"

#include <gtest/gtest.h>
#include <map>

namespace dorvex::platform {
namespace {

// A route as text: its address, with the credentials it carries.
std::string show(const ProxyRoute& route) {
    if (route.kind == ProxyKind::direct) {
        return "direct";
    }
    std::string text = route.address();
    if (!route.user.empty()) {
        text += " as " + std::string(route.user.view()) + ":" + std::string(route.password.view());
    }
    return text;
}

std::string show(const ProxyRoutes& routes) {
    std::string text;
    for (const auto& route : *routes) {
        text += (text.empty() ? "" : ", ") + show(route);
    }
    return text;
}

TEST(ProxyUri, ReadsTheKindsTheClientSpeaksAndLeavesTheRestOut) {
    const std::pair<const char*, const char*> cases[] = {
        {"direct://", "direct"},
        {"http://proxy.example:3128", "http://proxy.example:3128"},
        {"https://proxy.example", "https://proxy.example:443"},
        {"http://u%40corp:p%20w%3A@10.0.0.1:8080", "http://10.0.0.1:8080 as u@corp:p w:"},
        {"socks://[fd00::1]:1080", "socks5h://[fd00::1]:1080"},
        {"socks5://s.example:9050", "socks5h://s.example:9050"},
        {"socks4://s.example:1080", ""},
        {"ftp://f.example:21", ""},
        {"http://:3128", ""},
        {"http://p.example:99999", ""},
        {"not a uri", ""},
    };
    for (const auto& [uri, expected] : cases) {
        SCOPED_TRACE(uri);
        const auto route = parse_proxy_uri(uri);
        EXPECT_EQ(route ? show(*route) : "", expected);
    }
}

class CountingResolver final : public ProxyResolver {
public:
    result<ProxyRoutes> lookup(std::string_view url) override {
        asked.emplace_back(url);
        if (failing) {
            return fail(errc::network, "no answer");
        }
        return direct_route();
    }
    std::vector<std::string> asked;
    bool failing = false;
};

TEST(CachedProxyResolver, KeepsEachHostsDecisionForItsLifetimeButNoFailure) {
    shell::testing::FakeClock clock;
    auto counting = std::make_unique<CountingResolver>();
    CountingResolver& system = *counting;
    auto cached = make_cached_proxy_resolver(std::move(counting), clock);

    ASSERT_TRUE(cached->lookup("https://a.example/auth/challenge"));
    ASSERT_TRUE(cached->lookup("https://A.example:443/auth/login"));
    ASSERT_TRUE(cached->lookup("https://a.example:8443/health"));
    ASSERT_TRUE(cached->lookup("http://a.example/"));
    EXPECT_EQ(system.asked.size(), 3u) << "scheme, host and port make the key, not the path or case";

    clock.now += proxy_decision_lifetime - std::chrono::seconds(1);
    ASSERT_TRUE(cached->lookup("https://a.example/"));
    EXPECT_EQ(system.asked.size(), 3u);
    clock.now += std::chrono::seconds(1);
    ASSERT_TRUE(cached->lookup("https://a.example/"));
    EXPECT_EQ(system.asked.size(), 4u);

    system.failing = true;
    EXPECT_FALSE(cached->lookup("https://b.example/"));
    system.failing = false;
    EXPECT_TRUE(cached->lookup("https://b.example/"));
    EXPECT_EQ(system.asked.size(), 6u);
}

// A decision may carry a proxy's password: once expired it is let go at the next lookup, whichever
// host that lookup is for, not only when its own host is asked for again.
TEST(CachedProxyResolver, LetsAnExpiredDecisionGoAtTheNextLookup) {
    class FreshDecisions final : public ProxyResolver {
    public:
        result<ProxyRoutes> lookup(std::string_view) override {
            auto routes = std::make_shared<const std::vector<ProxyRoute>>(1);
            given.push_back(routes);
            return routes;
        }
        std::vector<std::weak_ptr<const std::vector<ProxyRoute>>> given;
    };
    shell::testing::FakeClock clock;
    auto fresh = std::make_unique<FreshDecisions>();
    FreshDecisions& system = *fresh;
    auto cached = make_cached_proxy_resolver(std::move(fresh), clock);

    ASSERT_TRUE(cached->lookup("https://a.example/"));
    clock.now += proxy_decision_lifetime / 2;
    ASSERT_TRUE(cached->lookup("https://b.example/"));
    clock.now += proxy_decision_lifetime / 2;
    ASSERT_TRUE(cached->lookup("https://b.example/")); // still held: no new lookup of the system
    ASSERT_EQ(system.given.size(), 2u);
    EXPECT_TRUE(system.given[0].expired()) << "a.example's expired decision is still kept";
    EXPECT_FALSE(system.given[1].expired());
}

TEST(WindowsProxySettings, PickTheSchemesProxyAndHonourTheBypassList) {
    struct Case {
        const char* proxy;
        const char* bypass;
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"proxy.corp:8080", "", "https://s.example/", "http://proxy.corp:8080"},
        {"proxy.corp", "", "https://s.example/", "http://proxy.corp:80"},
        {"http=h.corp:1;https=s.corp:2", "", "https://s.example/", "http://s.corp:2"},
        {"http=h.corp:1;https=s.corp:2", "", "http://s.example/", "http://h.corp:1"},
        {"http=h.corp:1", "", "https://s.example/", "direct"},
        {"socks=k.corp:1080", "", "https://s.example/", "direct"},
        {"https=https://s.corp:443 https=b.corp:3128", "", "https://s.example/",
         "https://s.corp:443, http://b.corp:3128"},
        {"p.corp:8080", "*.example;<local>", "https://s.EXAMPLE/", "direct"},
        {"p.corp:8080", "*.example;<local>", "https://intranet/", "direct"},
        {"p.corp:8080", "*.example;<local>", "https://s.example.org/", "http://p.corp:8080"},
        {"p.corp:8080", "10.*", "https://10.1.2.3:8443/", "direct"},
        {"p.corp:8080", "s.example:8443", "https://s.example:8443/", "direct"},
        {"p.corp:8080", "s.example:8443", "https://s.example/", "http://p.corp:8080"},
        {"p.corp:8080", "http://s.example", "https://s.example/", "http://p.corp:8080"},
        {"p.corp:8080", "https://s.example", "https://s.example/", "direct"},
        {"p.corp:8080", "<local>", "https://[::1]:8443/", "http://p.corp:8080"},
        {"p.corp:8080", "[::1]", "https://[::1]:8443/", "direct"},
        {"", "", "https://s.example/", "direct"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.proxy) + " | " + c.bypass + " | " + c.url);
        EXPECT_EQ(show(routes_from_windows_settings(c.proxy, c.bypass, c.url)), c.expected);
    }
}

TEST(EnvironmentProxySettings, ReadAsLibcurlReadsThem) {
    using Variables = std::map<std::string, std::string>;
    struct Case {
        Variables variables;
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {{{"https_proxy", "p.corp:3128"}}, "https://s.example/", "http://p.corp:3128"},
        {{{"HTTPS_PROXY", "socks5://k.corp:1080"}}, "https://s.example/", "socks5h://k.corp:1080"},
        {{{"HTTP_PROXY", "p.corp:3128"}}, "http://s.example/", "direct"},
        {{{"http_proxy", "p.corp:3128"}}, "https://s.example/", "direct"},
        {{{"ALL_PROXY", "http://a.corp:1"}, {"http_proxy", "h.corp:2"}},
         "https://s.example/",
         "http://a.corp:1"},
        {{{"https_proxy", "p.corp:3128"}, {"no_proxy", "other, .Example"}}, "https://s.example/", "direct"},
        {{{"https_proxy", "p.corp:3128"}, {"NO_PROXY", "example"}}, "https://example/", "direct"},
        {{{"https_proxy", "p.corp:3128"}, {"no_proxy", "ample"}}, "https://s.example/", "http://p.corp:3128"},
        {{{"https_proxy", "p.corp:3128"}, {"no_proxy", "*"}}, "https://s.example/", "direct"},
        {{}, "https://s.example/", "direct"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto variable = [&c](const char* name) -> std::optional<std::string> {
            const auto found = c.variables.find(name);
            return found != c.variables.end() ? std::optional(found->second) : std::nullopt;
        };
        EXPECT_EQ(show(routes_from_environment(variable, c.url)), c.expected);
    }
}

} // namespace
} // namespace dorvex::platform
