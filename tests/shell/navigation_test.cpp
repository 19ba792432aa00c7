#include "runtime/window.hpp"
#include "shell/nav/address_rules.hpp"
#include "shell/nav/navigation_rules.hpp"
#include "shell/unsaved/unsaved.hpp"

#include <gtest/gtest.h>

namespace dorvex::shell {
namespace {

using runtime::Decision;
using runtime::LoadPhase;

constexpr const char* origin = "https://server.example:8443";

TEST(AddressRule, AllowsTheServerAboutAndTheLocalOriginOnly) {
    struct Case {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        {"https://server.example:8443/app?x=1#y", true},
        {"HTTPS://SERVER.EXAMPLE:8443/app", true},
        {"https://server.example:8443", true},
        {"https://server.example/app", false},              // another port
        {"https://server.example:9443/app", false},
        {"http://server.example:8443/app", false},          // another scheme
        {"https://server.example:8443@evil.example/", false}, // userinfo trick
        {"https://evil.example/?https://server.example:8443/", false},
        {"https://server.example:8443.evil.example/", false},
        {"https://evil.example/", false},
        {"about:blank", true},
        {"ABOUT:blank", true},
        {"about:srcdoc", true},
        {"dorvex://localhost/public.html", true},
        {"DORVEX://localhost/public.html?q=1", true},
        {"http://dorvex.localhost/public.html", true},
        {"https://dorvex.localhost/public.html", true},
        {"http://localhost/public.html", false},
        {"http://dorvex.localhost.evil.example/", false},
        {"file:///etc/passwd", false},
        {"data:text/html,<script>1</script>", false},
        {"javascript:alert(1)", false},
        {"blob:https://server.example:8443/0b6c", false},
        {"not a url", false},
        {"", false},
        {"/public.html", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(is_allowed_url(origin, c.address), c.allowed);
    }
}

TEST(AddressRule, ServerOriginLosesTrailingSlashesAndAnUnparsableOneMatchesNothing) {
    EXPECT_EQ(server_origin_from("https://server.example///"), "https://server.example");
    EXPECT_EQ(server_origin_from("https://server.example"), "https://server.example");
    EXPECT_FALSE(same_origin("not an origin", "https://server.example/"));
    EXPECT_FALSE(is_allowed_url("not an origin", "https://server.example/"));
    EXPECT_TRUE(is_allowed_url("not an origin", "about:blank"));
}

// Walks the gate through the states a session passes, checking each navigation decision.
TEST(SignInGate, FollowsTheMainWindowsPages) {
    SignInGate gate;
    SignInPage page("dorvex://localhost/public.html");
    Unsaved unsaved;
    const std::string local = "dorvex://localhost/public.html";
    const std::string server = std::string(origin) + "/app";
    auto loaded = [&](const std::string& address) {
        main_page_loaded(origin, gate, &page, unsaved, LoadPhase::finished, address);
    };
    auto state = [&] { return std::pair{gate.on_server.load(), gate.allow_sign_in_once.load()}; };

    // (cleared, cleared): local pages and about pages come and go freely.
    EXPECT_EQ(main_navigation_rule(origin, gate, local), Decision::allow);
    loaded(local + "?lang=ro");
    EXPECT_EQ(state(), std::pair(false, false));
    EXPECT_EQ(page.get(), local + "?lang=ro");
    // (cleared, set): a local navigation is allowed and leaves the flag as it is.
    gate.allow_sign_in_once = true;
    EXPECT_EQ(main_navigation_rule(origin, gate, local), Decision::allow);
    EXPECT_EQ(state(), std::pair(false, true));
    gate.allow_sign_in_once = false;
    // A server page finished: (set, cleared); local pages are refused, other sites always.
    loaded(server);
    EXPECT_EQ(state(), std::pair(true, false));
    EXPECT_EQ(page.get(), local + "?lang=ro") << "server pages never become the sign-in page";
    EXPECT_EQ(main_navigation_rule(origin, gate, local), Decision::block);
    EXPECT_EQ(main_navigation_rule(origin, gate, "https://evil.example/"), Decision::block);
    EXPECT_EQ(main_navigation_rule(origin, gate, "file:///etc/passwd"), Decision::block);
    EXPECT_EQ(main_navigation_rule(origin, gate, server + "/other"), Decision::allow);
    EXPECT_EQ(main_navigation_rule(origin, gate, "about:blank"), Decision::allow);
    EXPECT_EQ(state(), std::pair(true, false));
    // The shell's own way back: one local navigation, then refused again.
    gate.allow_sign_in_once = true;
    EXPECT_EQ(main_navigation_rule(origin, gate, local), Decision::allow);
    EXPECT_EQ(state(), std::pair(true, false));
    EXPECT_EQ(main_navigation_rule(origin, gate, local), Decision::block);
    // (set, set) then a local page finished: (cleared, cleared).
    gate.allow_sign_in_once = true;
    loaded(local);
    EXPECT_EQ(state(), std::pair(false, false));
    // about:blank clears on_server and leaves the recorded sign-in page alone.
    loaded(server);
    loaded("about:blank");
    EXPECT_EQ(state(), std::pair(false, false));
    EXPECT_EQ(page.get(), local);
}

TEST(SignInGate, ElementWindowUsesTheAddressRuleAlone) {
    EXPECT_EQ(elements_navigation_rule(origin, std::string(origin) + "/lib"), Decision::allow);
    EXPECT_EQ(elements_navigation_rule(origin, "dorvex://localhost/public.html"), Decision::allow);
    EXPECT_EQ(elements_navigation_rule(origin, "https://evil.example/"), Decision::block);
}

} // namespace
} // namespace dorvex::shell
