#include "shell/app/startup.hpp"

#include "off_window_thread.hpp"
#include "runtime/testing/test_app.hpp"
#include "shell/commands/main_page.hpp"
#include "shell/core/context.hpp"
#include "shell/core/product.hpp"
#include "shell/windows/second_instance.hpp"
#include "temp_services.hpp"

#include <gtest/gtest.h>

namespace dorvex::shell {
namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(assemble(context, *app));
        ASSERT_TRUE(setup(context, *app));
        app->pump();
    }
    // The hand-over as the sign-in commands make it, on a task's thread.
    CommandOutcome hand_over(ShellContext& from, const std::string& ticket) {
        return dorvex::testing::off_window_thread(*app, [&] { return open_server_ui(from, *app, ticket); });
    }
    // The context outlives the app, whose handlers point into it.
    dorvex::testing::NoDataServices services;
    ShellContext context{.config = {.server_origin_setting = "https://server.example//"},
                         .services = services.view()};
    std::unique_ptr<runtime::testing::TestApp> app = runtime::testing::make_test_app();
};

TEST_F(StartupTest, OpensTheMainWindowOnTheSignInPage) {
    auto* main = app->window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->current_url, "dorvex://localhost/public.html");
    const auto& options = main->options();
    EXPECT_EQ(options.title, product_name());
    EXPECT_TRUE(options.maximized);
    EXPECT_FALSE(options.decorated);
    EXPECT_EQ(options.inner_size.width, 1280);
    EXPECT_EQ(options.inner_size.height, 800);
    EXPECT_EQ(options.background.r, 28);
    EXPECT_EQ(options.background.g, 25);
    EXPECT_EQ(options.background.b, 23);
    EXPECT_FALSE(main->context_menus);
    EXPECT_EQ(context.server_origin, "https://server.example");
}

TEST_F(StartupTest, HandsOverToTheServerAndComesBackToTheSamePage) {
    auto* main = app->window("main");
    EXPECT_EQ(main->current_url, "dorvex://localhost/public.html");
    // The sign-in page's own look-alikes are not the shell's to show.
    app->load("main", "dorvex://localhost/public.html?lang=ro#top");
    EXPECT_EQ(main->navigations.size(), 1u);

    // The ticket goes back encoded, whatever characters it holds.
    ASSERT_TRUE(hand_over(context, "t0k+n/=& #x%"));
    EXPECT_EQ(main->current_url, "https://server.example/auth/ticket?t=t0k%2Bn%2F%3D%26%20%23x%25");
    EXPECT_TRUE(context.update_gate.snapshot().signed_in);
    EXPECT_TRUE(context.sign_in_gate->on_server());

    // A server page cannot send the window back by itself...
    app->load("main", "dorvex://localhost/public.html");
    EXPECT_EQ(main->current_url, "https://server.example/auth/ticket?t=t0k%2Bn%2F%3D%26%20%23x%25");
    // ...but the shell can, to its own page.
    ASSERT_TRUE(show_sign_in_page(context, *app));
    app->pump();
    EXPECT_EQ(main->current_url, "dorvex://localhost/public.html");
    EXPECT_FALSE(context.sign_in_gate->on_server());
    EXPECT_FALSE(context.sign_in_gate->requested());
}

TEST_F(StartupTest, RefusesTheTicketWhileAnInstallerStarts) {
    // A gate caught between download and installation (this context's own update task has already
    // settled, so a second state stands in for it).
    ShellContext installing{.config = context.config, .services = services.view()};
    installing.server_origin = context.server_origin;
    ASSERT_TRUE(installing.update_gate.begin_download("0.1.6"));
    ASSERT_TRUE(installing.update_gate.begin_install());
    const auto refused = hand_over(installing, "ticket");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "shell.updating");
    app->pump();
    EXPECT_EQ(app->window("main")->current_url, "dorvex://localhost/public.html");
}

TEST_F(StartupTest, NavigationFailsWithTheGenericErrorOnceMainIsGone) {
    ASSERT_TRUE(app->destroy("main"));
    app->pump();
    EXPECT_EQ(app->exit_code, 0) << "destroying main ends the program";
    EXPECT_EQ(show_sign_in_page(context, *app).error().code, "error.unknown");
    EXPECT_EQ(hand_over(context, "t").error().code, "error.unknown");
}

TEST_F(StartupTest, ASecondStartBringsMainToTheFront) {
    auto* main = app->window("main");
    main->minimized = true;
    main->focused = false;
    on_second_instance(*app);
    EXPECT_FALSE(main->minimized);
    EXPECT_TRUE(main->focused);
    EXPECT_EQ(main->activation_token, "");

    // The later start's activation token is what the window is raised with.
    main->minimized = true;
    main->focused = false;
    on_second_instance(*app, "token-of-the-second-start");
    EXPECT_FALSE(main->minimized);
    EXPECT_TRUE(main->focused);
    EXPECT_EQ(main->activation_token, "token-of-the-second-start");
}

TEST(ProductName, FallsBackWhenTheDocumentHasNoUsableName) {
    EXPECT_EQ(product_name_from(R"({"productName":"Dorvex"})"), "Dorvex");
    // The three fallbacks are a name of the wrong type, a missing name and text that does not
    // parse.
    EXPECT_EQ(product_name_from(R"({"productName":5})"), "dorvex-shell");
    EXPECT_EQ(product_name_from(R"({})"), "dorvex-shell");
    EXPECT_EQ(product_name_from("{"), "dorvex-shell");
    EXPECT_EQ(product_name(), "Dorvex");
}

TEST(Startup, FailsBeforeAnyWindowWhenACapabilityIsRejected) {
    dorvex::testing::NoDataServices services;
    ShellContext context{.config = {.server_origin_setting = "not a url"}, .services = services.view()};
    auto app = runtime::testing::make_test_app();
    // A bad origin does not stop assemble. It surfaces in setup, which run calls, and run passes
    // the failure on.
    ASSERT_TRUE(assemble(context, *app));
    EXPECT_FALSE(app->run([&](runtime::App& a) { return setup(context, a); }));
    EXPECT_EQ(app->window("main"), nullptr);
    EXPECT_EQ(fatal_message("Dorvex", "boom"), "error while running Dorvex: boom");
}

} // namespace
} // namespace dorvex::shell
