#include "shell/signin/sign_in.hpp"

#include "shell/commands/signin_commands.hpp"
#include "signin_world.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace dorvex::shell {
namespace {

using namespace std::chrono_literals;
using dorvex::testing::AuthServer;
using dorvex::testing::ScriptedAnswer;
using dorvex::testing::TestServices;

class SignIn : public ::testing::Test {
protected:
    SignInOptions options(std::chrono::milliseconds timeout = 10s) const {
        return SignInOptions{.server = {server.origin(), {server.certificate_pem(), "127.0.0.1"}},
                             .login_tag = dorvex::testing::test_login_tag,
                             .timeout = timeout};
    }

    TestServices services;
    AuthServer server;
};

TEST_F(SignIn, SignsTheNonceAndPostsTheLoginInNameOrder) {
    ::setenv("COMPUTERNAME", "Werkbank-7", 1);
    // The username's leading space matters below. Its member comes last in the body, so a space
    // after any earlier comma or colon would be found before " Anna" and show that the text is not
    // compact.
    const std::string username = " Anna \"the\" Planner";
    const std::string password = "p\\ss\nword\x01";
    // COMPUTERNAME is read during this call, so it is set before and removed straight after,
    // before an assertion can leave the test early.
    auto ticket = sign_in(services.view(), options(), username, password);
    ::unsetenv("COMPUTERNAME");
    ASSERT_TRUE(ticket) << page_error(ticket.error()).code;
    EXPECT_EQ(*ticket, "T-1");

    ASSERT_EQ(server.logins.size(), 1u);
    const auto& seen = server.logins[0];
    EXPECT_TRUE(seen.signature_valid);
    EXPECT_EQ(seen.content_type, "application/json");
    std::vector<std::string> names;
    for (const auto& [name, value] : seen.body.items()) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"deviceName", "nonce", "password", "publicKey", "signature",
                                               "username"}));
    // Compact, with the shell's own escaping.
    EXPECT_EQ(seen.raw_body.find(' ', 0), seen.raw_body.find(" Anna"));
    EXPECT_NE(seen.raw_body.find(R"("password":"p\\ss\nword\u0001")"), std::string::npos);
    EXPECT_EQ(seen.body["username"], username);
    EXPECT_EQ(seen.body["password"], password);
    EXPECT_EQ(seen.body["nonce"], server.nonces.at(0));
    EXPECT_EQ(seen.body["deviceName"], "Werkbank-7");
    // Lengths are in hex digits: a 32-byte public key gives 64 and a 64-byte signature gives 128.
    EXPECT_EQ(seen.body["publicKey"].get<std::string>().size(), 64u);
    EXPECT_EQ(seen.body["signature"].get<std::string>().size(), 128u);
}

// Without a usable COMPUTERNAME the name is the one the shell shows elsewhere (the host name on this
// system). A name that is not UTF-8 never reaches the body: the server could not parse it at all.
TEST_F(SignIn, DeviceNameFallsBackLikeTheShownOne) {
    // After the unset case come four kinds of invalid UTF-8: bytes that never occur in it, an
    // encoded surrogate, an overlong form of the slash and a sequence cut off after its first
    // byte.
    const char* unusable[] = {nullptr, "Werk\xff\xfe", "\xed\xa0\x80", "\xc0\xaf", "trail\xc3"};
    for (const char* value : unusable) {
        SCOPED_TRACE(value == nullptr ? "unset" : value);
        if (value == nullptr) {
            ::unsetenv("COMPUTERNAME");
        } else {
            ::setenv("COMPUTERNAME", value, 1);
        }
        // The server keeps its logins across the loop, so the count is taken first to prove that
        // this round added exactly one.
        const auto before = server.logins.size();
        const auto ticket = sign_in(services.view(), options(), "u", "p");
        // Asked while the variable still has the tested value, so both names come from the same
        // environment.
        const auto shown = platform::device_name();
        ::unsetenv("COMPUTERNAME");
        ASSERT_TRUE(ticket) << page_error(ticket.error()).code;
        ASSERT_EQ(server.logins.size(), before + 1);
        EXPECT_TRUE(server.logins.back().signature_valid);
        EXPECT_EQ(server.logins.back().body["deviceName"], shown);
    }
}

TEST_F(SignIn, SameKeyAcrossAttemptsAndDeterministicSignatures) {
    ASSERT_TRUE(sign_in(services.view(), options(), "u", "p"));
    ASSERT_TRUE(sign_in(services.view(), options(), "u", "p"));
    // The first two attempts get the server's own nonces. From here on both get the same one,
    // which leaves the signature nothing that could vary.
    server.challenge = ScriptedAnswer{200, R"({"nonce":"fixed"})"};
    ASSERT_TRUE(sign_in(services.view(), options(), "u", "p"));
    ASSERT_TRUE(sign_in(services.view(), options(), "u", "p"));

    ASSERT_EQ(server.logins.size(), 4u);
    const auto& l = server.logins;
    for (const auto& seen : l) {
        EXPECT_TRUE(seen.signature_valid);
        EXPECT_EQ(seen.body["publicKey"], l[0].body["publicKey"]);
    }
    // Different nonces must give different signatures under the one key; with the fixed nonce, the
    // last two must match.
    EXPECT_NE(l[0].body["signature"], l[1].body["signature"]);
    EXPECT_EQ(l[2].body["signature"], l[3].body["signature"]);
}

TEST_F(SignIn, EveryServerAnswerEndsInItsCode) {
    const std::string huge = R"({"nonce":")" + std::string(2 * 1024 * 1024, 'n') + R"("})";
    struct Case {
        const char* name;
        std::optional<ScriptedAnswer> challenge;
        ScriptedAnswer login;
        std::string expected; // the ticket after "ticket:", or the error code
    };
    const ScriptedAnswer ok_login{200, R"({"ticket":"T-1"})"};
    const Case cases[] = {
        {"challenge 404", ScriptedAnswer{404, R"({"nonce":"n"})"}, ok_login, "shell.server_unreachable"},
        {"challenge 500", ScriptedAnswer{500, ""}, ok_login, "shell.server_unreachable"},
        {"challenge nonce not a string", ScriptedAnswer{200, R"({"nonce": 5})"}, ok_login,
         "shell.server_unreachable"},
        {"challenge not JSON", ScriptedAnswer{200, "<html>", "text/html"}, ok_login,
         "shell.server_unreachable"},
        {"challenge empty", ScriptedAnswer{200, ""}, ok_login, "shell.server_unreachable"},
        {"challenge an array", ScriptedAnswer{200, R"(["n"])"}, ok_login, "shell.server_unreachable"},
        {"challenge too large", ScriptedAnswer{200, huge}, ok_login, "shell.server_unreachable"},
        {"challenge redirect status", ScriptedAnswer{302, R"({"nonce":"n"})"}, ok_login, "ticket:T-1"},
        {"login 401 with a code",
         {},
         {401, R"({"code":"auth.invalid_credentials"})"},
         "auth.invalid_credentials"},
        {"login 503 HTML", {}, {503, "<h1>down</h1>", "text/html"}, "shell.server_unreachable"},
        {"login 503 with a code", {}, {503, R"({"code":"maintenance.window"})"}, "maintenance.window"},
        {"login 403 empty", {}, {403, ""}, "error.unknown"},
        {"login 403 code not a string", {}, {403, R"({"code":7})"}, "error.unknown"},
        {"login 200 empty ticket", {}, {200, R"({"ticket":""})"}, "ticket:"},
        {"login 200 without ticket", {}, {200, R"({"ok":true})"}, "error.unknown"},
        {"login 200 not JSON", {}, {200, "ticket", "text/plain"}, "error.unknown"},
        {"login 200 ticket and code", {}, {200, R"({"code":"x","ticket":"T-2"})"}, "ticket:T-2"},
        {"login 302 with a code", {}, {302, R"({"code":"auth.client_inactive"})"}, "auth.client_inactive"},
        // A code is a catalogue key of the server's own: anything else counts as no code.
        {"login 403 claims the shell's key", {}, {403, R"({"code":"shell.device_key"})"}, "error.unknown"},
        {"login 500 with the generic key", {}, {500, R"({"code":"error.unknown"})"}, "error.unknown"},
        {"login 403 code is markup", {}, {403, R"({"code":"<b>Call 555</b>"})"}, "error.unknown"},
        {"login 403 code with spaces", {}, {403, R"({"code":"please call us"})"}, "error.unknown"},
        {"login 403 code empty", {}, {403, R"({"code":""})"}, "error.unknown"},
        {"login 403 code with an empty segment", {}, {403, R"({"code":"auth..x"})"}, "error.unknown"},
        {"login 403 code too long",
         {},
         {403, R"({"code":"auth.)" + std::string(200, 'x') + R"("})"},
         "error.unknown"},
        {"login 503 code not a key", {}, {503, R"({"code":"down now"})"}, "shell.server_unreachable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.challenge = c.challenge;
        server.login = c.login;
        auto outcome = sign_in(services.view(), options(), "u", "p");
        if (c.expected.starts_with("ticket:")) {
            ASSERT_TRUE(outcome) << page_error(outcome.error()).code;
            EXPECT_EQ(*outcome, c.expected.substr(7));
        } else {
            ASSERT_FALSE(outcome);
            EXPECT_EQ(page_error(outcome.error()), command_error(c.expected));
        }
    }
}

TEST_F(SignIn, TransportFailuresAreUnreachable) {
    // A stalled challenge and a stalled login both end at the time-out.
    server.challenge = ScriptedAnswer{.body = R"({"nonce":"n"})", .stall = true};
    // The stalled answer holds a valid nonce, so only the time-out can end this attempt in
    // failure.
    auto stalled = sign_in(services.view(), options(300ms), "u", "p");
    ASSERT_FALSE(stalled);
    EXPECT_EQ(page_error(stalled.error()).code, "shell.server_unreachable");

    // The challenge has to work again, or the second attempt would never reach the stalled login.
    server.challenge.reset();
    server.login = ScriptedAnswer{.body = R"({"ticket":"T"})", .stall = true};
    stalled = sign_in(services.view(), options(300ms), "u", "p");
    ASSERT_FALSE(stalled);
    EXPECT_EQ(page_error(stalled.error()).code, "shell.server_unreachable");

    // A certificate that is not trusted.
    auto untrusted = options();
    // Everything else stays as in the working options, so the missing certificate alone causes the
    // failure.
    untrusted.server.trust.extra_pem.clear();
    auto refused = sign_in(services.view(), untrusted, "u", "p");
    ASSERT_FALSE(refused);
    EXPECT_EQ(page_error(refused.error()).code, "shell.server_unreachable");
}

TEST_F(SignIn, NoRequestWithoutADeviceKeyOrAnHttpsOrigin) {
    auto no_https = options();
    // An origin without HTTPS is a different error from a server that does not answer, so the code
    // is error.unknown and not shell.server_unreachable.
    no_https.server.origin = "http://127.0.0.1:1";
    auto outcome = sign_in(services.view(), no_https, "u", "p");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(page_error(outcome.error()).code, "error.unknown");

    // No data folder can be made where a file stands in its way: no key, so nothing is asked.
    auto no_folder = platform::make_file_store(services.temp / "file-not-folder");
    // The store already exists, but its folder is needed only during sign_in, and by then this
    // file occupies the path.
    std::ofstream(services.temp / "file-not-folder") << "x";
    outcome = sign_in({*services.protection, *no_folder, *services.user_files, *services.clock}, options(),
                      "u", "p");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(page_error(outcome.error()), command_error("shell.device_key"));
    // No challenge was counted, which shows that the device key is obtained before the first
    // request goes out.
    EXPECT_EQ(server.challenges, 0);
}

TEST_F(SignIn, ServerStatusIsTrueOnlyForA2xxHealthAnswer) {
    const ServerAccess access{server.origin(), {server.certificate_pem(), "127.0.0.1"}};
    const std::pair<int, bool> cases[] = {{204, true},  {200, true},  {299, true},
                                          {404, false}, {500, false}, {302, false}};
    for (const auto& [status, up] : cases) {
        SCOPED_TRACE(status);
        server.health = ScriptedAnswer{status, ""};
        EXPECT_EQ(server_status(access), up);
    }
    server.health = ScriptedAnswer{.status = 204, .stall = true};
    EXPECT_FALSE(server_status(access, 300ms));
    EXPECT_FALSE(server_status(ServerAccess{server.origin(), {}}));
    server.stop();
    EXPECT_FALSE(server_status(access));
}

} // namespace
} // namespace dorvex::shell
