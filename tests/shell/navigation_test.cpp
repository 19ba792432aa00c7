#include "navigation_steps.hpp"
#include "runtime/window.hpp"
#include "shell/nav/address_rules.hpp"
#include "shell/nav/navigation_rules.hpp"
#include "shell/unsaved/unsaved.hpp"
#include "shell/windows/navigation_model.hpp"

#include <gtest/gtest.h>
#include <random>
#include <vector>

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
        {"https://server.example/app", false}, // another port
        {"https://server.example:9443/app", false},
        {"http://server.example:8443/app", false},            // another scheme
        {"https://server.example:8443@evil.example/", false}, // userinfo trick
        {"https://evil.example/?https://server.example:8443/", false},
        {"https://server.example:8443.evil.example/", false},
        {"https://evil.example/", false},
        {"about:blank", true},
        {"ABOUT:blank", true},
        {"about:srcdoc", true},
        {"dorvex://localhost/public.html", true},
        {"DORVEX://localhost/public.html?q=1", true},
        {"http://dorvex.localhost/public.html", false}, // served by whoever listens on loopback
        {"https://dorvex.localhost/public.html", false},
        {"dorvex://localhost:1420/public.html", false},
        {"dorvex://user@localhost/public.html", false},
        {"dorvex://evil/public.html", false},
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
TEST(SignInGate, AdmitsTheLocalPageOnlyWhenTheShellAskedForIt) {
    SignInGate gate;
    SignInPage page("dorvex://localhost/public.html");
    Unsaved unsaved;
    const std::string local = "dorvex://localhost/public.html";
    const std::string server = std::string(origin) + "/app";
    auto committed = [&](const std::string& address) {
        main_page_loaded(origin, gate, &page, unsaved, LoadPhase::committed, address);
    };

    // Start-up: the shell asks for its page; nothing else local gets through, even before any
    // server page was shown.
    EXPECT_EQ(main_navigation_rule(origin, gate, local), Decision::block);
    gate.shell_requests(local);
    EXPECT_EQ(main_navigation_rule(origin, gate, local), Decision::allow);
    EXPECT_EQ(main_navigation_rule(origin, gate, local + "?lang=ro"), Decision::block);
    EXPECT_EQ(main_navigation_rule(origin, gate, "dorvex://localhost/other.html"), Decision::block);
    // Asking again (a refused or cancelled attempt, a frame's decision) does not use it up.
    EXPECT_EQ(main_navigation_rule(origin, gate, local), Decision::allow);
    committed(local);
    EXPECT_FALSE(gate.on_server());
    EXPECT_FALSE(gate.requested());
    EXPECT_EQ(main_navigation_rule(origin, gate, local), Decision::block) << "the commit ended the request";

    // The entry with the ticket: the server follows the committed page, not the finished one.
    EXPECT_EQ(main_navigation_rule(origin, gate, server), Decision::allow);
    committed(server);
    EXPECT_TRUE(gate.on_server());
    EXPECT_EQ(main_navigation_rule(origin, gate, "https://evil.example/"), Decision::block);
    EXPECT_EQ(main_navigation_rule(origin, gate, "file:///etc/passwd"), Decision::block);
    EXPECT_EQ(main_navigation_rule(origin, gate, "http://dorvex.localhost:1420/public.html"),
              Decision::block);
    EXPECT_EQ(main_navigation_rule(origin, gate, server + "/other"), Decision::allow);
    EXPECT_EQ(main_navigation_rule(origin, gate, "about:blank"), Decision::allow);
    // A server page leaving for about:blank does not reopen the way to the local page.
    committed("about:blank");
    EXPECT_FALSE(gate.on_server());
    EXPECT_EQ(main_navigation_rule(origin, gate, local), Decision::block);

    // A request that another document overtakes ends with that commit.
    gate.shell_requests(local);
    committed(server);
    EXPECT_EQ(main_navigation_rule(origin, gate, local), Decision::block);
    EXPECT_EQ(page.get(), local);

    // A reload after a renderer's end carries the shell's request only for its own page.
    gate.shell_reloads();
    EXPECT_FALSE(gate.requested()) << "a server page needs no permission";
    gate.shell_requests(local);
    committed(local);
    gate.shell_reloads();
    EXPECT_EQ(main_navigation_rule(origin, gate, local), Decision::allow);
}

TEST(SignInGate, UnsavedWorkIsForgottenOnlyWhenTheNextDocumentCommits) {
    SignInGate gate;
    Unsaved unsaved;
    unsaved.set("main", "Close?", {"Project A"}, false);
    main_page_loaded(origin, gate, nullptr, unsaved, LoadPhase::started, std::string(origin) + "/download");
    main_page_loaded(origin, gate, nullptr, unsaved, LoadPhase::finished, std::string(origin) + "/app");
    EXPECT_TRUE(unsaved.close_message(std::vector<std::string>{"main"}).has_value());
    main_page_loaded(origin, gate, nullptr, unsaved, LoadPhase::committed, std::string(origin) + "/next");
    EXPECT_FALSE(unsaved.close_message(std::vector<std::string>{"main"}).has_value());

    unsaved.set("elements", "Close?", {"Element"}, false);
    elements_page_loaded(unsaved, LoadPhase::started);
    EXPECT_TRUE(unsaved.close_message(std::vector<std::string>{"elements"}).has_value());
    elements_page_loaded(unsaved, LoadPhase::committed);
    EXPECT_FALSE(unsaved.close_message(std::vector<std::string>{"elements"}).has_value());
}

TEST(FrameAndElementRules, ShowWebContentButNeverTheLocalOriginOrFiles) {
    struct Case {
        const char* address;
        bool elements; // the element window's own document
        bool frame;    // a frame inside a server page
    };
    const Case cases[] = {
        {"https://server.example:8443/lib", true, true},
        {"about:blank", true, true},
        {"about:srcdoc", false, true},
        {"https://video.example/embed/1", false, true},
        {"http://127.0.0.1:9000/", false, true},
        {"blob:https://server.example:8443/0b6c", false, true},
        {"data:application/pdf;base64,JVBERi0=", false, true},
        {"dorvex://localhost/public.html", false, false},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"not a url", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(elements_navigation_rule(origin, c.address) == Decision::allow, c.elements);
        EXPECT_EQ(frame_navigation_rule(c.address) == Decision::allow, c.frame);
    }
}

TEST(NavigationModel, HoldsItsInvariantsForAnySequenceOfSteps) {
    std::mt19937 random(20261214);
    const auto& addresses = testing::hostile_addresses();
    for (int run = 0; run < 20000; ++run) {
        std::vector<NavStep> steps;
        for (int i = 0; i < 12; ++i) {
            steps.push_back({static_cast<NavStepKind>(random() % nav_step_kinds),
                             addresses[random() % addresses.size()]});
        }
        NavigationModel model(origin, "dorvex://localhost/public.html");
        if (const auto broken = testing::broken_invariant(model, steps)) {
            FAIL() << *broken;
        }
    }
}

TEST(NavigationModel, RefusesTheKnownWaysIntoTheLocalPageAndKeepsTheShellsOwn) {
    using K = NavStepKind;
    const std::string local = "dorvex://localhost/public.html";
    const std::string look_alike = "http://dorvex.localhost:1420/public.html";
    NavigationModel model(origin, local);
    ASSERT_TRUE(model.apply({K::shell_shows_sign_in, ""}));
    ASSERT_TRUE(model.apply({K::main_answers, ""}));
    EXPECT_EQ(model.main_page(), local) << "start-up";
    const std::vector<NavStep> session{
        // The entry with the ticket, and a script navigating before the first server page has finished.
        {K::main_navigates, std::string(origin) + "/auth/ticket?t=x"},
        {K::main_answers, ""},
        {K::main_navigates, local},
        {K::main_answers, ""},
        // The server page leaves for about:blank; its element window steers `opener` to the local
        // page, its look-alike, and a redirect tries the same.
        {K::main_navigates, "about:blank"},
        {K::main_answers, ""},
        {K::main_navigates, look_alike},
        {K::main_answers, ""},
        {K::main_navigates, local},
        {K::main_answers, ""},
        {K::main_navigates, std::string(origin) + "/go"},
        {K::main_redirected, local},
        {K::main_answers, ""},
        {K::elements_navigates, local},
        {K::elements_navigates, look_alike},
        {K::frame_navigates, local},
    };
    for (const auto& step : session) {
        ASSERT_TRUE(model.apply(step)) << model.why();
        if (step.kind == K::main_answers) { // the first one commits the entry with the ticket
            EXPECT_NE(model.main_page(), local);
            EXPECT_NE(model.main_page(), look_alike);
        }
    }
    EXPECT_EQ(model.main_page(), "about:blank");
    EXPECT_EQ(model.elements_page(), "about:blank");

    // The shell's own way back, cancelled by the engine once and tried again, still gets there;
    // a frame's navigation meanwhile does not use the permission up.
    for (const auto& step : std::vector<NavStep>{{K::shell_shows_sign_in, ""},
                                                 {K::frame_navigates, local},
                                                 {K::main_cancelled, ""},
                                                 {K::main_retried, ""},
                                                 {K::main_answers, ""}}) {
        ASSERT_TRUE(model.apply(step)) << model.why();
    }
    EXPECT_EQ(model.main_page(), local);
}

} // namespace
} // namespace dorvex::shell
