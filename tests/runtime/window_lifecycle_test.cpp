#include "runtime/asset_origin.hpp"
#include "runtime/page_bridge.hpp"
#include "runtime/testing/test_app.hpp"

#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dorvex::runtime {
namespace {

using testing::TestApp;
using testing::TestWindow;

class WindowLifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        app->set_window_event_handler([this](App& a, const WindowEvent& event) {
            const bool closing = event.kind == WindowEvent::Kind::close_requested;
            seen.push_back((closing ? "close " : "gone ") + event.label);
            if (!closing && event.label == cascade_from) {
                (void)a.destroy(cascade_to);
            }
            return closing && held.contains(event.label) ? Decision::block : Decision::allow;
        });
    }

    std::unique_ptr<TestApp> app = testing::make_test_app();
    std::vector<std::string> seen;
    std::set<std::string> held;
    std::string cascade_from, cascade_to;
};

// An engine that builds its views later (the testing backend deferring them, as the Windows engine
// does) still has the window at once; what is asked of it waits and then runs in order.
TEST_F(WindowLifecycle, OperationsWaitForTheViewAndRunInOrder) {
    app->defer_views(true);
    ASSERT_TRUE(app->create_window({.label = "w", .url = "https://a.example/first"}));
    app->pump();
    auto* window = app->window("w");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(app->exists("w"));
    EXPECT_FALSE(window->is_view_ready());
    EXPECT_EQ(window->url(), "");

    ASSERT_TRUE(app->navigate("w", "https://a.example/second"));
    ASSERT_TRUE(window->emit("news", 1));
    ASSERT_TRUE(window->minimize());
    EXPECT_TRUE(window->navigations.empty());
    EXPECT_TRUE(window->events.empty());
    EXPECT_FALSE(window->minimized);

    app->make_view_ready("w");
    EXPECT_TRUE(window->is_view_ready());
    EXPECT_EQ(window->navigations,
              (std::vector<std::string>{"https://a.example/first", "https://a.example/second"}));
    ASSERT_EQ(window->events.size(), 1u);
    EXPECT_EQ(window->events[0].event, "news");
    EXPECT_TRUE(window->minimized);
    EXPECT_EQ(window->url(), "https://a.example/second");

    // Once ready, operations run at once.
    ASSERT_TRUE(window->unminimize());
    EXPECT_FALSE(window->minimized);
}

// A watched navigation is told exactly once how it ended, whatever ends it; a later navigation of
// the shell, a reload or the window going end it as lost instead of leaving it waiting for good.
TEST_F(WindowLifecycle, WatchedNavigationsAreToldOnceHowTheyEnded) {
    using Outcomes = std::vector<NavigationOutcome>;
    constexpr auto committed = NavigationOutcome::committed;
    constexpr auto lost = NavigationOutcome::lost;
    enum class Engine { loads, refuses, drops }; // drops: loses navigations without a word
    struct Case {
        const char* name;
        Engine engine;
        std::function<void(TestWindow&)> meanwhile; // once the navigation is asked for
        Outcomes expected;
    };
    const auto nothing = [](TestWindow&) {};
    const auto load_fails = [this](TestWindow&) { app->fail_load("w", {WebError::connection_reset, 0}); };
    const Case cases[] = {
        {"its document commits", Engine::loads, nothing, {committed}},
        {"the rule refuses it", Engine::refuses, nothing, {lost}},
        {"its load fails", Engine::drops, load_fails, {lost}},
        {"the backend gives it up", Engine::drops, [](TestWindow& w) { w.navigation_lost(); }, {lost}},
        {"the shell navigates again",
         Engine::drops,
         [](TestWindow& w) { (void)w.navigate("https://a.example/b"); },
         {lost}},
        {"the shell reloads", Engine::drops, [](TestWindow& w) { (void)w.reload(); }, {lost}},
        {"the window goes", Engine::drops, [this](TestWindow&) { (void)app->destroy("w"); }, {lost}},
        {"the engine says nothing", Engine::drops, nothing, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool refuse = c.engine == Engine::refuses;
        ASSERT_TRUE(app->create_window({.label = "w", .on_navigation = [refuse](const std::string&) {
                                            return refuse ? Decision::block : Decision::allow;
                                        }}));
        app->pump();
        auto* window = app->window("w");
        ASSERT_NE(window, nullptr);
        app->drop_navigations(c.engine == Engine::drops);
        Outcomes told;
        ASSERT_TRUE(
            window->navigate("https://a.example/a", [&told](NavigationOutcome o) { told.push_back(o); }));
        c.meanwhile(*window);
        app->pump();
        EXPECT_EQ(told, c.expected);
        // Whatever the backend reports afterwards tells an ended navigation nothing more; a
        // navigation still waiting hears of the failure.
        if (auto* still = app->window("w")) {
            app->fail_load("w", {WebError::unknown, 500});
            still->navigation_lost();
            EXPECT_FALSE(still->is_navigation_watched());
        }
        EXPECT_EQ(told, c.expected.empty() ? Outcomes{lost} : c.expected);
        app->drop_navigations(false);
        if (app->exists("w")) {
            ASSERT_TRUE(app->destroy("w"));
        }
        app->pump();
    }
}

// Waiting for a navigation gives its outcome, or a time-out when the engine never says; never on the
// window thread, whose loop the wait would stop.
TEST_F(WindowLifecycle, NavigateAndWaitGivesTheOutcomeOrATimeOut) {
    ASSERT_TRUE(app->create_window({.label = "w"}));
    app->pump();
    const auto wait = [this](const std::string& label, std::chrono::milliseconds patience) {
        auto done = std::async(std::launch::async, [this, label, patience] {
            return app->navigate_and_wait(label, "https://a.example/", patience);
        });
        EXPECT_TRUE(app->pump_until(
            [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            std::chrono::seconds(60)));
        return done.get();
    };
    const auto committed = wait("w", std::chrono::seconds(60));
    ASSERT_TRUE(committed) << committed.error().message;
    EXPECT_EQ(*committed, NavigationOutcome::committed);

    const auto nobody = wait("nobody", std::chrono::seconds(60));
    ASSERT_FALSE(nobody);
    EXPECT_EQ(nobody.error().code, errc::not_found);

    app->drop_navigations(true);
    const auto silent = wait("w", std::chrono::milliseconds(50));
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().code, errc::timeout);

    const auto here = app->navigate_and_wait("w", "https://a.example/", std::chrono::seconds(60));
    ASSERT_FALSE(here);
    EXPECT_EQ(here.error().code, errc::refused);
}

TEST_F(WindowLifecycle, ClosesGoThroughTheHandlerAndOnlyAllowedOnesDestroy) {
    ASSERT_TRUE(app->create_window({.label = "w"}));
    held.insert("w");
    ASSERT_TRUE(app->request_close("w"));
    EXPECT_FALSE(app->user_close("w"));
    EXPECT_NE(app->window("w"), nullptr);
    held.clear();
    EXPECT_TRUE(app->user_close("w"));
    EXPECT_EQ(app->window("w"), nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"close w", "close w", "close w", "gone w"}));
    EXPECT_FALSE(app->request_close("w")) << "a window that is gone cannot be asked";
}

// At the end of the loop (and after a failed start-up) every window goes, the newest first, each
// reported once, also when the handler destroys another window on the way.
TEST_F(WindowLifecycle, DestroyingAllTakesTheNewestFirstAndReportsEachOnce) {
    for (const char* label : {"first", "second", "third", "fourth"}) {
        ASSERT_TRUE(app->create_window({.label = label}));
    }
    cascade_from = "third";
    cascade_to = "first";
    app->destroy_all_windows();
    EXPECT_EQ(app->window_count(), 0u);
    EXPECT_EQ(seen, (std::vector<std::string>{"gone fourth", "gone third", "gone first", "gone second"}));

    seen.clear();
    ASSERT_TRUE(app->create_window({.label = "kept"}));
    EXPECT_FALSE(app->run([](App& a) -> result<> {
        (void)a.create_window({.label = "built"});
        return fail(errc::invalid_argument, "setup failed");
    }));
    EXPECT_EQ(app->window_count(), 0u);
    EXPECT_EQ(seen, (std::vector<std::string>{"gone built", "gone kept"}));
}

TEST_F(WindowLifecycle, NewWindowRequestsNeedAFreeLabelAndLoadTheRequestedPage) {
    std::string next_label = "child";
    ASSERT_TRUE(app->create_window(
        {.label = "opener", .on_new_window = [&](const NewWindowRequest&) -> std::optional<WindowOptions> {
             if (next_label == "throw") {
                 throw std::runtime_error("no");
             }
             return WindowOptions{.label = next_label, .url = "https://a.example/own-first-page"};
         }}));
    for (const char* refused : {"", "opener", "throw"}) {
        next_label = refused;
        EXPECT_FALSE(app->open_window("opener", {.url = "https://a.example/asked"})) << refused;
    }
    next_label = "child";
    ASSERT_TRUE(app->open_window("opener", {.url = "https://a.example/asked"}));
    EXPECT_EQ(app->window("child")->navigations, std::vector<std::string>{"https://a.example/asked"});
    EXPECT_FALSE(app->open_window("opener", {.url = "https://a.example/asked"})) << "the label is taken";
}

TEST(PageBridge, EnvelopesAndTheLocalAddress) {
    EXPECT_EQ(answer_envelope({true, {{"a", 1}}}), R"({"ok":true,"value":{"a":1}})");
    EXPECT_EQ(refusal_envelope("no"), R"({"ok":false,"value":"no"})");
    // Text that is not UTF-8 still gives an answer instead of leaving the page's promise waiting.
    EXPECT_EQ(answer_envelope({true, std::string("a\xff")}), "{\"ok\":true,\"value\":\"a\xEF\xBF\xBD\"}");
    EXPECT_EQ(event_envelope("shell:x", nullptr), R"({"event":"shell:x","payload":null})");
    // The same holds for events: a payload with such text arrives instead of throwing in emit().
    EXPECT_EQ(event_envelope("shell:x", json::array({std::string("a\xff")})),
              "{\"event\":\"shell:x\",\"payload\":[\"a\xEF\xBF\xBD\"]}");
    // The page script and every backend's glue meet on these event names.
    for (const auto name : {call_event, answer_event, event_event}) {
        EXPECT_NE(page_script().find("\"" + std::string(name) + "\""), std::string_view::npos) << name;
    }
    EXPECT_EQ(local_asset_url("/public.html"), std::string(asset_origin) + "/public.html");
    EXPECT_TRUE(is_local_asset_url(local_asset_url("/public.html")));
}

} // namespace
} // namespace dorvex::runtime
