#include "runtime/capability.hpp"

#include "runtime/asset_origin.hpp"

#include <gtest/gtest.h>

namespace dorvex::runtime {
namespace {

const std::vector<Capability> capabilities{
    {"local", {"main"}, PageScope::local, {}, {"core:default", "allow-shell-info"}},
    {"remote",
     {"main", "elements"},
     PageScope::remote,
     {"https://server.example:8443/*"},
     {"allow-shell-save-files"}},
    {"deny", {"elements"}, PageScope::remote, {"https://server.example:8443/*"}, {"deny-shell-save-files"}},
};

TEST(Capability, AdmitsOnlyCoveredPagesWithAGrantAndNoDenial) {
    struct Case {
        const char* label;
        const char* page;
        const char* permission;
        bool admitted;
    };
    const Case cases[] = {
        {"main", "dorvex://localhost/public.html", "allow-shell-info", true},
        {"main", "dorvex://other/public.html", "allow-shell-info", false},
        {"main", "http://localhost/public.html", "allow-shell-info", false},
        {"elements", "dorvex://localhost/public.html", "allow-shell-info", false},
        {"main", "https://server.example:8443/app", "allow-shell-save-files", true},
        {"main", "https://SERVER.example:8443/", "allow-shell-save-files", true},
        {"main", "https://server.example/app", "allow-shell-save-files", false},
        {"main", "http://server.example:8443/app", "allow-shell-save-files", false},
        {"main", "https://server.example:8443.evil/", "allow-shell-save-files", false},
        {"main", "https://server.example:8443@evil.example/", "allow-shell-save-files", false},
        {"elements", "https://server.example:8443/app", "allow-shell-save-files", false}, // denied
        {"main", "dorvex://localhost/", "core:event:allow-listen", true},                 // via core:default
        {"main", "https://server.example:8443/", "core:event:allow-listen", false},
        {"main", "not a url", "allow-shell-info", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.page + " " + c.permission);
        EXPECT_EQ(admits(capabilities, c.label, c.page, c.permission), c.admitted);
    }
}

// Only the one form the backend serves is local. Everything else below reaches another process
// (the engine sends every "*.localhost" name to loopback), another origin, or nothing.
TEST(Capability, TheLocalOriginHasNoLookAlikes) {
    const char* const own[] = {
        "dorvex://localhost",
        "dorvex://localhost/public.html",
        "DORVEX://localhost/public.html?lang=ro#top",
        "dorvex://localhost?x",
        "dorvex://localhost#y",
    };
    const char* const look_alikes[] = {
        "http://dorvex.localhost/public.html",
        "https://dorvex.localhost/public.html",
        "http://dorvex.localhost:1420/",
        "https://dorvex.localhost:443/",
        "http://DORVEX.LOCALHOST/",
        "http://dorvex.localhost./",
        "dorvex://localhost:8080/public.html",
        "dorvex://localhost:0/",
        "dorvex://evil@localhost/public.html",
        "dorvex://localhost@evil/",
        "dorvex://localhost./public.html",
        "dorvex://LOCALHOST/public.html",
        "dorvex://local%68ost/public.html",
        "dorvex://localhost%2F@evil/",
        "dorvex://localhost.evil/",
        "dorvex://xn--localhost-/",
        "dorvex://lоcalhost/",
        "dorvex://other/public.html",
        "dorvex:localhost/public.html",
        "dorvex:/localhost/public.html",
        "dorvex:///public.html",
        "dorvexx://localhost/",
        "http://localhost/public.html",
        "http://127.0.0.1/public.html",
        "file:///public.html",
        "about:blank",
        "blob:dorvex://localhost/0b6c",
        "data:text/html,dorvex://localhost",
        "dorvex://localhost\\@evil/",
    };
    for (const auto* page : own) {
        SCOPED_TRACE(page);
        EXPECT_TRUE(is_local_asset_url(std::string_view(page)));
        EXPECT_TRUE(admits(capabilities, "main", page, "allow-shell-info"));
    }
    for (const auto* page : look_alikes) {
        SCOPED_TRACE(page);
        EXPECT_FALSE(is_local_asset_url(std::string_view(page)));
        EXPECT_FALSE(admits(capabilities, "main", page, "allow-shell-info"));
    }
}

TEST(Capability, PermissionNamesAreKebabCase) {
    EXPECT_EQ(allow_permission("shell_save_files"), "allow-shell-save-files");
    EXPECT_EQ(deny_permission("shell_info"), "deny-shell-info");
}

TEST(Capability, MalformedCapabilitiesAreInvalid) {
    EXPECT_FALSE(is_valid({"", {"main"}, PageScope::local, {}, {}}));
    EXPECT_FALSE(is_valid({"x", {}, PageScope::local, {}, {}}));
    EXPECT_FALSE(is_valid({"x", {"main"}, PageScope::remote, {"https://server.example"}, {}}));
    EXPECT_TRUE(is_valid({"x", {"main"}, PageScope::remote, {"https://server.example/*"}, {}}));
}

} // namespace
} // namespace dorvex::runtime
