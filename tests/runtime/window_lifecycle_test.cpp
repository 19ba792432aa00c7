#include "runtime/asset_origin.hpp"
#include "runtime/page_bridge.hpp"
#include "runtime/testing/test_app.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace dorvex::runtime {
namespace {

using testing::TestApp;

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
    EXPECT_EQ(local_asset_url("/public.html"), std::string(asset_origin) + "/public.html");
    EXPECT_TRUE(is_local_asset_url(local_asset_url("/public.html")));
}

} // namespace
} // namespace dorvex::runtime
