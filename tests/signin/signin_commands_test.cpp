#include "shell/commands/signin_commands.hpp"

#include "files.hpp"
#include "off_window_thread.hpp"
#include "runtime/testing/test_app.hpp"
#include "shell/commands/command_table.hpp"
#include "shell/core/context.hpp"
#include "shell/signin/saved_login.hpp"
#include "signin_world.hpp"
#include "tinyproxy.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>

namespace dorvex::shell {
namespace {

using dorvex::testing::AuthServer;
using dorvex::testing::read_text;
using dorvex::testing::ScriptedAnswer;
using dorvex::testing::TestServices;

class SignInCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The server puts this same tag in front of the nonce when it checks a signature; with
        // another tag every login would come back as test.bad_signature.
        context.config.login_tag = dorvex::testing::test_login_tag;
        // The server's certificate is self-signed and made when the server is built, so the client
        // has to be told to trust this very one.
        context.config.trusted_certificates = server.certificate_pem();
        context.server_origin = server.origin();
        // This page is the first entry in the window's navigations, so a test that expects no
        // navigation compares with a list holding just it.
        ASSERT_TRUE(app->create_window({.label = "main", .url = "dorvex://localhost/public.html"}));
        app->pump();
        login_file = services.data() / "login.dat";
    }

    // Runs the body with the arguments decoded by its entry in the command table.
    CommandOutcome run(CommandBody body, dorvex::json args = dorvex::json::object()) {
        const auto spec = std::ranges::find(command_table(), body, &CommandSpec::body);
        EXPECT_NE(spec, command_table().end());
        runtime::Invocation call{
            .command = std::string(spec->name), .label = "main", .origin = "dorvex://localhost"};
        auto decoded = decode_arguments(*spec, args);
        EXPECT_TRUE(decoded) << (decoded ? std::string() : decoded.error());
        // As the command table runs it: a task, off the window thread.
        return dorvex::testing::off_window_thread(*app, [&] { return body(context, *app, call, *decoded); });
    }

    void save(const std::string& username, const std::string& password) {
        ASSERT_TRUE(write_saved_login(services.view(), SavedLogin(username, password)));
        ASSERT_TRUE(std::filesystem::exists(login_file));
    }

    // A failed read becomes an empty optional, so callers compare only the login itself and not
    // the reason it is missing.
    std::optional<SavedLogin> saved() {
        auto login = read_saved_login(services.view());
        return login ? std::optional(std::move(*login)) : std::nullopt;
    }

    [[nodiscard]] std::vector<std::string> navigations() { return app->window("main")->navigations; }
    [[nodiscard]] std::string ticket_address(const std::string& ticket) const {
        return server.origin() + "/auth/ticket?t=" + ticket;
    }

    // Declared first because context is built from its view. Members are destroyed in reverse
    // order, so the app and the context are gone before the server and the services.
    TestServices services;
    AuthServer server;
    ShellContext context{.services = services.view()};
    std::unique_ptr<runtime::testing::TestApp> app = runtime::testing::make_test_app();
    std::filesystem::path login_file;
};

TEST_F(SignInCommands, LoginKeepsTheSavedLoginAsAskedThenOpensTheServer) {
    struct Case {
        const char* name;
        dorvex::json remember; // a discarded value stands for "absent"
        // Empty means that no login may be left.
        std::optional<std::string> saved_user_after;
    };
    const Case cases[] = {
        {"remember", true, "new-user"},
        {"forget", false, std::nullopt},
        {"absent", dorvex::json(dorvex::json::value_t::discarded), "old-user"},
        {"null", nullptr, "old-user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the old login, so the "forget" case, which removes it, does not
        // affect the one after it.
        save("old-user", "old-pass");
        dorvex::json args{{"username", "new-user"}, {"password", "new-pass"}};
        // Absent leaves the key out altogether, while null sends it with a null value; both must
        // leave old-user in place.
        if (!c.remember.is_discarded()) {
            args["remember"] = c.remember;
        }
        auto outcome = run(&shell_login, args);
        ASSERT_TRUE(outcome) << outcome.error().code;
        EXPECT_EQ(*outcome, nullptr);
        // T-1 is the ticket in the server's default login answer. The last entry is the one to
        // check, since earlier cases leave theirs in the list.
        EXPECT_EQ(navigations().back(), ticket_address("T-1"));
        const auto after = saved();
        EXPECT_EQ(after ? std::optional(after->username) : std::nullopt, c.saved_user_after);
        if (after && after->username == "new-user") {
            EXPECT_EQ(after->password, "new-pass");
        }
    }
}

// The server issued a ticket, but the main window never left the sign-in page: the page hears of
// a failure it can show rather than of a success after which nothing happens, and the ticket is not
// sent a second time.
TEST_F(SignInCommands, LoginWhoseHandOverIsLostFailsInsteadOfLeavingThePageWaiting) {
    struct Case {
        const char* name;
        bool dropped; // the engine loses the navigation without a word
        std::optional<runtime::LoadFailure> failure;
    };
    const Case cases[] = {
        {"dropped without a word", true, std::nullopt},
        {"cancelled for good", false, runtime::LoadFailure{runtime::WebError::operation_canceled, 0}},
        {"connection reset", false, runtime::LoadFailure{runtime::WebError::connection_reset, 0}},
    };
    context.config.server_ui_patience = std::chrono::milliseconds(100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->drop_navigations(c.dropped);
        app->fail_navigations(c.failure);
        const auto logins_before = server.logins.size();
        auto outcome = run(&shell_login, {{"username", "u"}, {"password", "p"}});
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), command_error("error.unknown"));
        EXPECT_EQ(server.logins.size(), logins_before + 1);
        EXPECT_EQ(app->window("main")->current_url, "dorvex://localhost/public.html");
        EXPECT_EQ(navigations(), std::vector<std::string>{"dorvex://localhost/public.html"});
        // Still on the sign-in page: an update may still be installed.
        EXPECT_FALSE(context.update_gate.snapshot().signed_in);
        EXPECT_FALSE(context.update_gate.entering());
    }
    // Once the engine loads again, the next sign-in goes through.
    app->drop_navigations(false);
    app->fail_navigations(std::nullopt);
    auto outcome = run(&shell_login, {{"username", "u"}, {"password", "p"}});
    ASSERT_TRUE(outcome) << outcome.error().code;
    EXPECT_EQ(navigations().back(), ticket_address("T-1"));
    EXPECT_TRUE(context.update_gate.snapshot().signed_in);
}

TEST_F(SignInCommands, RefusedLoginSavesNothingAndStaysOnTheSignInPage) {
    // This code comes back only if the device signature was valid; otherwise the server answers
    // test.bad_signature in place of the script.
    server.login = ScriptedAnswer{401, R"({"code":"auth.invalid_credentials"})"};
    auto outcome = run(&shell_login, {{"username", "u"}, {"password", "wrong"}, {"remember", true}});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), command_error("auth.invalid_credentials"));
    EXPECT_FALSE(std::filesystem::exists(login_file));
    EXPECT_EQ(navigations(), std::vector<std::string>{"dorvex://localhost/public.html"});
}

// An answer that rejects the credentials drops the file even when keep is true. A device limit or
// an unreachable server says nothing against them, so the file stays. After a success, keep alone
// decides.
TEST_F(SignInCommands, SavedLoginSignInKeepsOrDropsTheFileByOutcome) {
    struct Case {
        const char* name;
        ScriptedAnswer login;
        bool keep;
        std::string expected; // "" for success
        bool file_stays;
    };
    const Case cases[] = {
        {"success, keep", {200, R"({"ticket":"T-1"})"}, true, "", true},
        {"success, do not keep", {200, R"({"ticket":"T-1"})"}, false, "", false},
        {"invalid", {401, R"({"code":"auth.invalid"})"}, true, "auth.invalid", false},
        {"invalid credentials",
         {401, R"({"code":"auth.invalid_credentials"})"},
         true,
         "auth.invalid_credentials",
         false},
        {"device limit", {403, R"({"code":"auth.device_limit"})"}, true, "auth.device_limit", true},
        {"server down", {503, "<html>down</html>", "text/html"}, true, "shell.server_unreachable", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        save("stored-user", "stored-pass");
        const std::string sealed_before = read_text(login_file);
        server.login = c.login;
        // The server's list spans all the cases, so only its growth is checked. Exactly one more
        // login also shows that a failure such as the 503 is not retried.
        const auto logins_before = server.logins.size();
        auto outcome = run(&shell_login_saved, {{"keep", c.keep}});
        if (c.expected.empty()) {
            ASSERT_TRUE(outcome) << outcome.error().code;
            EXPECT_EQ(navigations().back(), ticket_address("T-1"));
        } else {
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error(), command_error(c.expected));
        }
        // Ends the test here if nothing was recorded, because back() below needs an element.
        ASSERT_EQ(server.logins.size(), logins_before + 1);
        EXPECT_EQ(server.logins.back().body["username"], "stored-user");
        EXPECT_EQ(server.logins.back().body["password"], "stored-pass");
        EXPECT_EQ(std::filesystem::exists(login_file), c.file_stays);
        if (c.file_stays) {
            EXPECT_EQ(read_text(login_file), sealed_before); // not rewritten
        }
        // Makes the existence check in save prove that the next case wrote its own file. Removing
        // a file that is already gone is no error.
        std::filesystem::remove(login_file);
    }
}

TEST_F(SignInCommands, NoSavedLoginMeansNoRequest) {
    auto outcome = run(&shell_login_saved, {{"keep", true}});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), command_error("shell.no_saved_login"));

    // Another user's file is no saved login either.
    const std::string plain = encode_saved_login(SavedLogin("someone", "else"));
    // The content and the file name are those of a real saved login; only the protection key
    // differs, so the refusal below must come from unsealing.
    const auto sealed = services.other_user->protect(std::vector<std::uint8_t>(plain.begin(), plain.end()));
    ASSERT_TRUE(sealed);
    ASSERT_TRUE(services.files->store_file("login.dat", *sealed));
    outcome = run(&shell_login_saved, {{"keep", true}});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), command_error("shell.no_saved_login"));
    EXPECT_EQ(run(&shell_saved_login), CommandOutcome(nullptr));
    // Counted over all the calls above: not even a challenge was fetched.
    EXPECT_EQ(server.challenges, 0);
}

// The outcome must equal the bare name, so a reply that also carried the password would fail.
TEST_F(SignInCommands, SavedLoginShowsOnlyTheUserName) {
    EXPECT_EQ(run(&shell_saved_login), CommandOutcome(nullptr));
    save("anna", "secret");
    EXPECT_EQ(run(&shell_saved_login), CommandOutcome("anna"));
}

// The refusal comes after the login was saved, so the login survives while the window stays on its
// first page.
TEST_F(SignInCommands, SignInDuringAnInstallIsRefusedButTheLoginIsSaved) {
    ASSERT_TRUE(context.update_gate.begin_download("9.9.9"));
    ASSERT_TRUE(context.update_gate.begin_install());
    auto outcome = run(&shell_login, {{"username", "u"}, {"password", "p"}, {"remember", true}});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), command_error("shell.updating"));
    EXPECT_EQ(saved()->username, "u");
    EXPECT_EQ(navigations(), std::vector<std::string>{"dorvex://localhost/public.html"});
}

// The server answers both probes, so being reachable is not enough: 204 counts as up and 404 as
// down.
TEST_F(SignInCommands, ServerStatusFollowsTheHealthProbe) {
    server.health = ScriptedAnswer{204, ""};
    EXPECT_EQ(run(&shell_server_status), CommandOutcome(true));
    server.health = ScriptedAnswer{404, ""};
    EXPECT_EQ(run(&shell_server_status), CommandOutcome(false));
}

TEST_F(SignInCommands, AProxyThatWantsCredentialsIsItsOwnErrorNotAnUnreachableServer) {
    dorvex::testing::Tinyproxy proxy("user secret");
    ASSERT_TRUE(proxy.running());
    // The system's decision for every address: that proxy, without credentials.
    class ThroughProxy final : public platform::ProxyResolver {
    public:
        explicit ThroughProxy(int port) : m_port(port) {}
        result<platform::ProxyRoutes> lookup(std::string_view) override {
            std::vector<platform::ProxyRoute> routes;
            routes.push_back(*platform::parse_proxy_uri("http://127.0.0.1:" + std::to_string(m_port)));
            return std::make_shared<const std::vector<platform::ProxyRoute>>(std::move(routes));
        }

    private:
        int m_port;
    } through(proxy.port());
    context.services.proxies = &through;

    const auto refused = CommandOutcome(std::unexpected(command_error("shell.proxy_auth")));
    EXPECT_EQ(run(&shell_login, {{"username", "u"}, {"password", "p"}, {"remember", true}}), refused);
    EXPECT_EQ(run(&shell_server_status), refused);
    EXPECT_FALSE(std::filesystem::exists(login_file));
    EXPECT_EQ(server.challenges, 0);
}

} // namespace
} // namespace dorvex::shell
