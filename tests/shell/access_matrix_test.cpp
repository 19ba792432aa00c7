#include "runtime/app.hpp"
#include "runtime/capability.hpp"
#include "runtime/testing/test_app.hpp"
#include "shell/app/startup.hpp"
#include "shell/commands/command_table.hpp"
#include "shell/core/context.hpp"
#include "temp_services.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace dorvex::shell {
namespace {

constexpr const char* server_page = "https://server.example/app/index.html";
constexpr const char* local_page = "dorvex://localhost/public.html";

// Every command against every kind of caller: only the sign-in page in "main" gets the sign-in
// commands, only server pages get the server commands, and nobody else gets anything.
TEST(AccessMatrix, GrantsExactlyTheTableAndNothingElse) {
    // The context outlives the app, whose handlers point into it.
    dorvex::testing::NoDataServices services;
    ShellContext context{.config = {.server_origin_setting = "https://server.example/"},
                         .services = services.view()};
    auto app = runtime::testing::make_test_app();
    ASSERT_TRUE(assemble(context, *app));
    ASSERT_TRUE(setup(context, *app));

    const std::set<std::string> sign_in_commands{"shell_info",          "shell_login",
                                                 "shell_login_saved",   "shell_saved_login",
                                                 "shell_server_status", "shell_update_state"};
    struct Caller {
        const char* label;
        const char* page;
        bool sign_in_commands;
        bool server_commands;
    };
    const Caller callers[] = {
        {"main", local_page, true, false},
        {"main", "http://dorvex.localhost/public.html", false, false}, // served by any loopback listener
        {"main", "dorvex://localhost:1420/public.html", false, false},
        {"main", server_page, false, true},
        {"elements", server_page, false, true},
        {"elements", local_page, false, false},
        {"main", "https://third.example/", false, false},
        {"elements", "https://third.example/", false, false},
        {"main", "https://server.example:8443/", false, false},
        {"main", "http://server.example/", false, false},
        {"main", "https://server.example.third.example/", false, false},
        {"other", server_page, false, false},
        {"main", "about:blank", false, false},
    };
    ASSERT_EQ(command_table().size(), 11u);
    for (const auto& caller : callers) {
        for (const auto& command : command_table()) {
            const std::string name(command.name);
            SCOPED_TRACE(std::string(caller.label) + " " + caller.page + " " + name);
            const bool expected =
                sign_in_commands.contains(name) ? caller.sign_in_commands : caller.server_commands;
            EXPECT_EQ(app->admits(caller.label, caller.page, runtime::allow_permission(name)), expected);
        }
    }
    // Window operations: both pages in "main" have them, the element window's pages do not.
    for (const char* op : {"core:window:allow-minimize", "core:window:allow-close",
                           "core:window:allow-start-dragging", "core:window:allow-toggle-maximize"}) {
        EXPECT_TRUE(app->admits("main", local_page, op));
        EXPECT_TRUE(app->admits("main", server_page, op));
        EXPECT_FALSE(app->admits("elements", server_page, op));
    }
    EXPECT_TRUE(app->admits("elements", server_page, "core:event:allow-listen"));
}

// The same through the bridge: a refused call never runs its body.
TEST(AccessMatrix, RefusedCallsAreAnsweredByTheBridge) {
    dorvex::testing::NoDataServices services;
    ShellContext context{.config = {.server_origin_setting = "https://server.example", .version = "0.1.5"},
                         .services = services.view()};
    auto app = runtime::testing::make_test_app();
    ASSERT_TRUE(assemble(context, *app));
    ASSERT_TRUE(setup(context, *app));

    const auto refused = app->call("main", "https://server.example", "shell_info");
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.value.is_string());

    const auto unknown = app->call("main", "dorvex://localhost", "shell_nothing");
    EXPECT_FALSE(unknown.ok);
    EXPECT_TRUE(unknown.value.is_string())
        << "no permission names an unknown command, so the bridge refuses it";

    const auto info = app->call("main", "dorvex://localhost", "shell_info");
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.value.begin().key(), "version");
    EXPECT_EQ(info.value["version"], "0.1.5");
    EXPECT_TRUE(info.value["deviceName"].is_string());
}

// The README's table of commands is read off the command table: the same commands in the same
// order, the same arguments ("?" marks an optional one) and the same pages that may call each.
TEST(AccessMatrix, TheReadmeTableIsTheCommandTable) {
    std::ifstream readme(DORVEX_README);
    ASSERT_TRUE(readme) << DORVEX_README;
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(readme, line);) {
        if (!line.starts_with("| `shell_")) {
            continue;
        }
        std::vector<std::string> cells;
        std::stringstream cut(line.substr(1));
        for (std::string cell; std::getline(cut, cell, '|');) {
            const auto first = cell.find_first_not_of(' ');
            const auto last = cell.find_last_not_of(' ');
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
        }
        rows.push_back(std::move(cells));
    }
    ASSERT_EQ(rows.size(), command_table().size());
    const std::regex argument_name("`([a-z]+[?]?)`");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& spec = command_table()[i];
        const auto& row = rows[i];
        ASSERT_EQ(row.size(), 6u) << row[0];
        EXPECT_EQ(row[0], "`" + std::string(spec.name) + "`");

        std::vector<std::string> written;
        for (std::sregex_iterator it(row[1].begin(), row[1].end(), argument_name), end; it != end; ++it) {
            written.push_back((*it)[1]);
        }
        std::vector<std::string> table;
        for (const auto& arg : spec.args) {
            table.push_back(std::string(arg.name) + (arg.presence == Presence::optional ? "?" : ""));
        }
        EXPECT_EQ(written, table) << spec.name;

        EXPECT_EQ(row[3] == "yes", spec.access.sign_in_page) << spec.name;
        EXPECT_EQ(row[4] == "yes", spec.access.server_in_main) << spec.name;
        EXPECT_EQ(row[5] == "yes", spec.access.server_in_elements) << spec.name;
    }
}

} // namespace
} // namespace dorvex::shell
