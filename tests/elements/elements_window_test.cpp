/*
 * Drives the shell through a test app to check the library window, labelled elements, that the
 * main window may open beside itself. The tests cover which addresses may open it, how it is set
 * up and what a second request does. They then fail loads and crash renderers: the library is
 * removed and the main window told, while the main window goes back to the sign-in page. Time
 * comes from a clock the tests move by hand, and recovery runs as a task, so its results are
 * awaited by pumping the app.
 */
#include "server_shell_fixture.hpp"
#include "shell/core/context.hpp"
#include "shell/core/product.hpp"

#include <gtest/gtest.h>

namespace dorvex::shell {
namespace {

using namespace std::chrono_literals;
using runtime::LoadFailure;
using runtime::WebError;

using testing::server_page;
constexpr const char* library_page = "https://server.example/elements";

class ElementsTest : public testing::ServerShellTest {
protected:
    // Searches the events recorded for the main window, so an event sent earlier in the same test
    // still counts.
    bool elements_failed_sent() {
        for (const auto& event : app->window("main")->events) {
            if (event.event == "shell:elements-failed" && event.payload.is_null()) {
                return true;
            }
        }
        return false;
    }
    // Recovery runs as a task; wait for what it leads to.
    bool library_recovered() {
        return app->pump_until([&] { return app->window("elements") == nullptr && elements_failed_sent(); });
    }
    bool main_back_on_sign_in() {
        return app->pump_until([&] { return app->window("main")->current_url == sign_in_page_url(); });
    }
};

TEST_F(ElementsTest, OpensOnlyForTheServerOrigin) {
    const auto sign_in = sign_in_page_url();
    // A different host, scheme or port each makes another origin. The last two are an address
    // without a host and the shell's own sign-in page, which may not open here either.
    for (const char* url : {"https://other.example/elements", "http://server.example/elements",
                            "https://server.example:8443/elements", "about:blank", sign_in.c_str()}) {
        EXPECT_FALSE(app->open_window("main", {.url = url})) << url;
        EXPECT_EQ(app->window("elements"), nullptr) << url;
    }
}

TEST_F(ElementsTest, OpensAsTheRequestAsksWithItsSetUp) {
    ASSERT_TRUE(app->open_window(
        "main", {.url = library_page, .size = runtime::Size{900, 600}, .position = runtime::Point{40, 30}}));
    auto* library = app->window("elements");
    ASSERT_NE(library, nullptr);
    const auto& options = library->options();
    EXPECT_EQ(options.title, product_name());
    EXPECT_EQ(options.inner_size.width, 900);
    EXPECT_EQ(options.inner_size.height, 600);
    ASSERT_TRUE(options.position);
    EXPECT_EQ(options.position->x, 40);
    EXPECT_TRUE(options.decorated);
    EXPECT_FALSE(library->maximized);
    EXPECT_FALSE(options.autofill);
    EXPECT_FALSE(options.shell_handles_drops);
    EXPECT_FALSE(library->context_menus);
    EXPECT_FALSE(library->accelerator_keys);
    EXPECT_EQ(library->current_url, library_page);

    // Its own pages may not leave the shell's addresses, and it opens no windows of its own.
    app->load("elements", "https://other.example/");
    EXPECT_EQ(library->current_url, library_page);
    EXPECT_FALSE(app->open_window("elements", {.url = library_page}));

    // The open window has to go first, or the next request would only focus it. The new one is
    // asked for without size or position and so shows the defaults.
    ASSERT_TRUE(app->destroy("elements"));
    ASSERT_TRUE(app->open_window("main", {.url = library_page}));
    EXPECT_EQ(app->window("elements")->options().inner_size.width, 1280);
    EXPECT_EQ(app->window("elements")->options().inner_size.height, 800);
    EXPECT_FALSE(app->window("elements")->options().position);
}

TEST_F(ElementsTest, ASecondRequestRestoresAndFocusesTheOpenWindow) {
    ASSERT_TRUE(app->open_window("main", {.url = library_page}));
    auto* library = app->window("elements");
    library->minimized = true;
    library->focused = false;
    // The second request names a different address, so an unchanged count shows that the open page
    // is left where it was. The request itself returns false because no window is created.
    const auto navigations = library->navigations;

    EXPECT_FALSE(app->open_window("main", {.url = "https://server.example/elements?other"}));
    EXPECT_FALSE(library->minimized);
    EXPECT_TRUE(library->focused);
    EXPECT_EQ(library->navigations, navigations);
}

TEST_F(ElementsTest, FailedLoadsOfTheLibraryRemoveIt) {
    ASSERT_TRUE(app->open_window("main", {.url = library_page}));
    // Neither a 404 nor a cancelled load counts as a failed page, so the window stays; the 502
    // below does.
    app->fail_load("elements", {WebError::unknown, 404});
    app->fail_load("elements", {WebError::operation_canceled, 0});
    EXPECT_NE(app->window("elements"), nullptr);
    EXPECT_FALSE(elements_failed_sent());

    app->fail_load("elements", {WebError::unknown, 502});
    EXPECT_TRUE(library_recovered());
    EXPECT_EQ(app->window("main")->current_url, server_page);

    // A later request opens it anew.
    EXPECT_TRUE(app->open_window("main", {.url = library_page}));
}

TEST_F(ElementsTest, FailedLoadsOfTheMainWindowReturnToSignIn) {
    app->fail_load("main", {WebError::unknown, 404});
    EXPECT_EQ(app->window("main")->current_url, server_page);
    app->fail_load("main", {WebError::server_unreachable, 0});
    EXPECT_TRUE(main_back_on_sign_in());
}

// Each window has its own crash history. The first crash reloads, and the one 90 seconds later
// reloads again, making two. The third comes only 30 seconds after that second reload, so the
// shell recovers instead.
TEST_F(ElementsTest, ACrashReloadsOnceAMinuteThenRecovers) {
    ASSERT_TRUE(app->open_window("main", {.url = library_page}));
    for (const char* label : {"main", "elements"}) {
        app->crash_renderer(label);
        EXPECT_EQ(app->window(label)->reloads, 1) << label;
    }
    clock.now += 90s;
    for (const char* label : {"main", "elements"}) {
        app->crash_renderer(label);
        EXPECT_EQ(app->window(label)->reloads, 2) << label;
    }
    clock.now += 30s;
    // The library goes first because its recovery is read from the events of the main window,
    // which is still on its page at this point.
    app->crash_renderer("elements");
    EXPECT_TRUE(library_recovered());
    app->crash_renderer("main");
    EXPECT_TRUE(main_back_on_sign_in());
}

TEST_F(ElementsTest, ShowSignInRemovesTheLibraryWithoutAsking) {
    ASSERT_TRUE(app->open_window("main", {.url = library_page}));
    // Registers unsaved work in the library, so that the empty list of questions below means the
    // prompt was skipped and not that there was nothing to ask about.
    ASSERT_TRUE(app->call("elements", library_page, "shell_set_unsaved",
                          {{"question", "Leave?"}, {"items", {"Preset C"}}})
                    .ok);

    const auto answer = app->call("main", server_page, "shell_show_sign_in");
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_TRUE(answer.value.is_null());
    EXPECT_EQ(app->window("elements"), nullptr);
    EXPECT_TRUE(app->questions.empty());
    EXPECT_TRUE(main_back_on_sign_in());
    // Removing the library and leaving the server page must not end the app.
    EXPECT_FALSE(app->exit_code);
}

} // namespace
} // namespace dorvex::shell
