#include "runtime/bridge.hpp"

#include "runtime/testing/test_app.hpp"

#include <gtest/gtest.h>

namespace dorvex::runtime {
namespace {

using testing::TestApp;

constexpr const char* local = "dorvex://localhost";
constexpr const char* server = "https://server.example";

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app->add_capability(
            {"local",
             {"main"},
             PageScope::local,
             {},
             {"core:default", "core:window:allow-minimize", "allow-echo", "allow-late"}}));
        // The remote page is granted only a command that the handler does not know, so a call can
        // pass the access check and still find no command.
        ASSERT_TRUE(app->add_capability(
            {"server", {"main"}, PageScope::remote, {"https://server.example/*"}, {"allow-missing"}}));
        app->set_command_handler([this](App& a, Invocation& call, Responder& responder) {
            // Counted before the command is looked at, so calls the handler turns down count as
            // well.
            ++bodies_run;
            if (call.command == "echo") {
                responder.resolve(call.args);
                return true;
            }
            if (call.command == "late") {
                // The task takes over the responder, so the answer is given after the handler has
                // returned true.
                a.executor().spawn([r = std::move(responder)]() mutable { r.resolve("later"); });
                return true;
            }
            return false;
        });
        ASSERT_TRUE(app->create_window({.label = "main", .url = "dorvex://localhost/public.html"}));
        app->pump();
    }

    std::unique_ptr<TestApp> app = testing::make_test_app();
    int bodies_run = 0;
};

TEST_F(BridgeTest, AdmittedCallsReachTheHandlerAndAnswer) {
    const auto answer = app->call("main", local, "echo", {{"a", 1}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, (dorvex::json{{"a", 1}}));
    const auto later = app->call("main", local, "late");
    EXPECT_TRUE(later.ok);
    EXPECT_EQ(later.value, "later");
}

TEST_F(BridgeTest, MalformedOrRefusedCallsNeverReachTheHandler) {
    // The brackets balance, so this is well-formed JSON and only its depth speaks against it.
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    struct Case {
        const char* origin;
        std::string body;
        bool top_frame;
    };
    // Most cases differ from an admitted call in one point. Where a name is repeated, two readers
    // of the same text could pick different values, such as "missing" and "echo", so the message
    // is refused, inside the arguments too. An added port makes a different origin. The last case
    // pads one argument with max_page_message_bytes characters, so the JSON around it takes the
    // message over the limit.
    const Case cases[] = {
        {local, R"({"kind":"invoke","cmd":"echo","args":{}})", false}, // from a frame
        {server, R"({"kind":"invoke","cmd":"echo","args":{}})", true}, // not granted there
        {"https://evil.example", R"({"kind":"invoke","cmd":"echo"})", true},
        {local, R"({"kind":"invoke","cmd":"echo","args":[1]})", true}, // arguments not an object
        {local, R"({"kind":"invoke","cmd":"echo","args":"x"})", true},
        {local, R"({"kind":"invoke","cmd":5})", true},
        {local, R"({"kind":"invoke"})", true},
        {local, R"({"cmd":"echo"})", true},
        {local, "[]", true},
        {local, "not json", true},
        {local, R"({"kind":"invoke","cmd":"echo","args":{"x":)" + deep + "}}", true},
        {local, R"({"kind":"window","op":"close"})", true}, // no close permission
        {local, R"({"kind":"window","op":"explode"})", true},
        {local, R"({"kind":"invoke","cmd":"missing","cmd":"echo","args":{}})", true}, // named twice
        {local, R"({"kind":"window","kind":"invoke","cmd":"echo"})", true},
        {local, R"({"kind":"invoke","cmd":"echo","args":{"a":1,"a":2}})", true},
        {local, R"({"kind":"invoke","cmd":"echo","args":{}} {})", true}, // trailing text
        {"http://dorvex.localhost:1420", R"({"kind":"invoke","cmd":"echo","args":{}})", true},
        {"dorvex://localhost:1420", R"({"kind":"invoke","cmd":"echo","args":{}})", true},
        {local,
         R"({"kind":"invoke","cmd":"echo","args":{"pad":")" + std::string(max_page_message_bytes, 'x') +
             R"("}})",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 80));
        const auto answer = app->send("main", c.origin, c.body, c.top_frame);
        EXPECT_FALSE(answer.ok);
        EXPECT_TRUE(answer.value.is_string()) << answer.value.dump();
    }
    EXPECT_EQ(bodies_run, 0);
}

// The access check reads the command's name only: a page that may not make the call is refused as
// such, whatever its arguments hold.
TEST_F(BridgeTest, RefusedCallsAreRefusedBeforeTheirArgumentsAreRead) {
    // The repeated "a" would be refused from an admitted page too, so the words "not allowed" show
    // that the access check came first.
    const auto answer =
        app->send("main", server, R"({"kind":"invoke","cmd":"echo","args":{"a":1,"a":2,"b":[1,2,3]}})");
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.value.get<std::string>().find("not allowed"), std::string::npos) << answer.value.dump();

    // An admitted call with many members still decodes them all, in their order.
    std::string args = "{";
    // Names count down while values count up: "m49999":0, then "m49998":1, and so on. Sorting the
    // members by name would change the text, and the comparison with args would fail.
    for (int i = 0; i < 50000; ++i) {
        args += (i == 0 ? "\"m" : ",\"m") + std::to_string(49999 - i) + "\":" + std::to_string(i);
    }
    args += "}";
    const auto echoed = app->send("main", local, R"({"kind":"invoke","cmd":"echo","args":)" + args + "}");
    ASSERT_TRUE(echoed.ok);
    EXPECT_EQ(echoed.value.dump(), args);
}

TEST_F(BridgeTest, UnknownCommandsAreRejectedByTheBridge) {
    // This origin holds allow-missing, so the handler runs and returns false, which the bridge
    // turns into the "not found" text.
    const auto answer = app->call("main", server, "missing");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "command missing not found");
}

TEST_F(BridgeTest, WindowOperationsNeedTheirPermission) {
    EXPECT_TRUE(app->send("main", local, R"({"kind":"window","op":"minimize"})").ok);
    EXPECT_TRUE(app->window("main")->minimized);
    // The fixture lists no separate permission for isMaximized or listen, yet both must work for
    // the local page.
    EXPECT_EQ(app->send("main", local, R"({"kind":"window","op":"isMaximized"})").value, false);
    EXPECT_FALSE(app->send("main", server, R"({"kind":"window","op":"minimize"})").ok);
    EXPECT_TRUE(app->send("main", local, R"({"kind":"listen","event":"x"})").ok);
    EXPECT_FALSE(app->send("main", server, R"({"kind":"listen","event":"x"})").ok);
}

// A window that knows which of its documents is its own local page takes local calls only while
// that page is shown, whatever origin the engine reports; web origins are not affected.
TEST(BridgeLocalPage, LocalCallsNeedTheWindowsOwnLocalPage) {
    auto app = testing::make_test_app();
    ASSERT_TRUE(app->add_capability({"local", {"main"}, PageScope::local, {}, {"allow-echo"}}));
    ASSERT_TRUE(app->add_capability(
        {"server", {"main"}, PageScope::remote, {"https://server.example/*"}, {"allow-echo"}}));
    app->set_command_handler([](App&, Invocation& call, Responder& responder) {
        responder.resolve(call.command);
        return true;
    });
    bool own_local_page = false;
    runtime::WindowOptions options{.label = "main", .url = "dorvex://localhost/public.html"};
    options.shows_own_local_page = [&own_local_page] { return own_local_page; };
    ASSERT_TRUE(app->create_window(std::move(options)));
    app->pump();
    EXPECT_FALSE(app->call("main", local, "echo").ok);
    EXPECT_TRUE(app->call("main", server, "echo").ok);
    own_local_page = true;
    EXPECT_TRUE(app->call("main", local, "echo").ok);
}

TEST_F(BridgeTest, ADroppedResponderStillAnswers) {
    app->set_app_options({.internal_error = {{"code", "error.unknown"}, {"params", dorvex::json::object()}}});
    app->set_command_handler([](App&, Invocation&, Responder& responder) {
        // The local responder is destroyed unanswered on return, although true says the call was
        // taken. The page must still get an answer, here the configured internal_error, or it
        // would wait forever.
        Responder dropped = std::move(responder);
        return true;
    });
    const auto answer = app->call("main", local, "echo");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, (dorvex::json{{"code", "error.unknown"}, {"params", dorvex::json::object()}}));
}

} // namespace
} // namespace dorvex::runtime
