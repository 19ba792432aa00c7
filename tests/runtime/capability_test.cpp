#include "runtime/capability.hpp"

#include <gtest/gtest.h>

namespace dorvex::runtime {
namespace {

const std::vector<Capability> capabilities{
    {"local", {"main"}, PageScope::local, {}, {"core:default", "allow-shell-info"}},
    {"remote", {"main", "elements"}, PageScope::remote, {"https://server.example:8443/*"}, {"allow-shell-save-files"}},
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
        {"main", "http://dorvex.localhost/public.html", "allow-shell-info", true},
        {"main", "https://dorvex.localhost/x", "allow-shell-info", true},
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
