#include "runtime/testing/test_app.hpp"
#include "shell/app/startup.hpp"
#include "shell/commands/command_table.hpp"
#include "shell/core/command_error.hpp"
#include "shell/core/context.hpp"
#include "temp_services.hpp"

#include <gtest/gtest.h>

namespace dorvex::shell {
namespace {

TEST(Arguments, DecodesByMemberNameWithOptionalAndNullAlike) {
    struct Case {
        const char* command;
        const char* args;
        bool accepted;
    };
    const Case cases[] = {
        {"shell_set_unsaved", R"({"question":"Q","items":["a"]})", true},
        {"shell_set_unsaved", R"({"question":"Q","items":["a"],"dialog":null})", true},
        {"shell_set_unsaved", R"({"question":"Q","items":[],"dialog":true})", true},
        {"shell_set_unsaved", R"({"question":"Q","items":["a"],"dialog":false,"extra":1})", true},
        {"shell_set_unsaved", R"({"items":["a"]})", false},
        {"shell_set_unsaved", R"({"question":"Q","items":"a"})", false},
        {"shell_set_unsaved", R"({"question":"Q","items":["a",1]})", false},
        {"shell_set_unsaved", R"({"question":"Q","items":["a"],"dialog":"yes"})", false},
        {"shell_set_unsaved", R"({"question":null,"items":["a"]})", false},
        {"shell_close_answer", R"({"close":true})", true},
        {"shell_close_answer", R"({})", false},
        {"shell_close_answer", R"({"close":"true"})", false},
        {"shell_login", R"({"username":"u","password":"p"})", true},
        {"shell_login", R"({"username":"u","password":"p","remember":null})", true},
        {"shell_login", R"({"username":"u","password":5})", false},
        {"shell_login_saved", R"({"keep":false})", true},
        {"shell_login_saved", R"({"keep":0})", false},
        {"shell_save_files", R"({"files":[]})", true},
        {"shell_save_files", R"({"files":{}})", false},
        {"shell_info", R"({"anything":[1,2]})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        const auto* spec = find_command(c.command);
        ASSERT_NE(spec, nullptr);
        auto args = json::parse(c.args);
        const auto decoded = decode_arguments(*spec, args);
        EXPECT_EQ(decoded.has_value(), c.accepted) << (decoded ? std::string() : decoded.error());
        if (!decoded) {
            EXPECT_NE(decoded.error().find(c.command), std::string::npos) << "the text names the command";
        }
    }
}

TEST(Arguments, CommandErrorSerialisesCodeThenParams) {
    EXPECT_EQ(command_error(code_unknown).to_json().dump(), R"({"code":"error.unknown","params":{}})");
    const CommandError with_params{"auth.throttled", {{"seconds", "30"}, {"a", "b"}}};
    EXPECT_EQ(with_params.to_json().dump(), R"({"code":"auth.throttled","params":{"seconds":"30","a":"b"}})");
}

TEST(Arguments, TheTableHasTheElevenCommandsWhereTheyRun) {
    struct Case {
        const char* name;
        Runs runs;
    };
    const Case cases[] = {
        {"shell_info", Runs::inline_call},          {"shell_login", Runs::task},
        {"shell_login_saved", Runs::task},          {"shell_saved_login", Runs::task},
        {"shell_server_status", Runs::task},        {"shell_update_state", Runs::inline_call},
        {"shell_save_files", Runs::blocking_task},  {"shell_show_sign_in", Runs::task},
        {"shell_set_unsaved", Runs::inline_call},   {"shell_close_answer", Runs::inline_call},
        {"shell_unsaved_items", Runs::inline_call},
    };
    for (const auto& c : cases) {
        const auto* spec = find_command(c.name);
        ASSERT_NE(spec, nullptr) << c.name;
        EXPECT_EQ(spec->runs, c.runs) << c.name;
    }
    EXPECT_EQ(find_command("SHELL_INFO"), nullptr);
    EXPECT_EQ(find_command("shell_info "), nullptr);
}

// The bridge builds only the members a command's entry names: the others are passed over however
// they are written, and the body gets the decoded values. A member the entry names may appear once.
TEST(Arguments, OnlyTheMembersTheEntryNamesAreRead) {
    constexpr const char* server = "https://server.example";
    dorvex::testing::NoDataServices services;
    ShellContext context{.config = {.server_origin_setting = server}, .services = services.view()};
    auto app = runtime::testing::make_test_app();
    ASSERT_TRUE(assemble(context, *app));
    ASSERT_TRUE(setup(context, *app));
    app->pump();

    const auto set = app->send(
        "main", server,
        R"({"kind":"invoke","cmd":"shell_set_unsaved","args":{"junk":{"a":1,"a":2},"question":"Q","items":["Draft"]}})");
    ASSERT_TRUE(set.ok) << set.value.dump();
    EXPECT_EQ(app->call("main", server, "shell_unsaved_items").value, json::array({"Draft"}));

    const auto twice = app->send(
        "main", server,
        R"({"kind":"invoke","cmd":"shell_set_unsaved","args":{"question":"Q","items":[],"question":"R"}})");
    EXPECT_FALSE(twice.ok);
    EXPECT_EQ(app->call("main", server, "shell_unsaved_items").value, json::array({"Draft"}));
}

} // namespace
} // namespace dorvex::shell
