#pragma once

// The assembled shell over the testing backend, with the main window on a server page and a clock
// that the test moves by hand.

#include "fake_clock.hpp"
#include "runtime/testing/test_app.hpp"
#include "shell/app/startup.hpp"
#include "shell/core/context.hpp"
#include "temp_services.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace dorvex::shell::testing {

inline constexpr const char* server_page = "https://server.example/app";

class ServerShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        context.config.server_origin_setting = "https://server.example";
        (void)assemble(context, *app); // its failures are the start-up tests' concern
        ASSERT_TRUE(setup(context, *app));
        app->pump();
        app->load("main", server_page);
        ASSERT_EQ(app->window("main")->current_url, server_page);
    }

    FakeClock clock;
    dorvex::testing::NoDataServices services;
    // The context outlives the app: the app's handlers point into it.
    ShellContext context{.services = services.view(clock)};
    std::unique_ptr<runtime::testing::TestApp> app = runtime::testing::make_test_app();
};

} // namespace dorvex::shell::testing
