/*
 * Exercises AuthService along its whole path: a nonce is issued, signed by a device, spent by
 * login, turned into a ticket and redeemed for a session. The AuthTest fixture starts a service
 * with one user, ana, and a test calls start again when it needs another directory. Time is passed
 * in as an argument, so expiry and throttling are tested by adding to t0 instead of waiting. The
 * service hands its state to a callback, and the tests read the collected snapshots to see what it
 * recorded.
 */
#include "devserver/auth_service.hpp"

#include "device_signer.hpp"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>

namespace dorvex::devserver {
namespace {

using namespace std::chrono_literals;
using testing::DeviceSigner;

// The service gets this tag as login_tag and request signs with it; the two have to agree for a
// sign-in to succeed.
constexpr std::string_view tag = "dorvex-login:";
constexpr std::string_view password = "parola-corecta";

// The lowest hashing cost keeps the tests quick. A default limit of one device means that a second
// device is enough to reach it.
User user_named(std::string name, std::size_t device_limit = 1) {
    return User{.username = std::move(name),
                .password_hash = hash_password(password, minimum_cost()).value(),
                .device_limit = device_limit};
}

class AuthTest : public ::testing::Test {
protected:
    // Replaces the service together with the state the old one held, while snapshots keeps
    // growing, so tests look at its last entry. The callback captures this and must not outlive
    // the fixture.
    void start(Directory directory) {
        auth = std::make_unique<AuthService>(
            std::move(directory), AuthSettings{.login_tag = std::string(tag), .pwhash_cost = minimum_cost()},
            [this](json snapshot, std::uint64_t) { snapshots.push_back(std::move(snapshot)); });
    }
    void SetUp() override { start(Directory{.users = {user_named("ana")}}); }

    // Runs a whole sign-in with a nonce of its own, since one attempt uses a nonce up.
    Reply sign_in(const DeviceSigner& device, std::string_view with_password = password,
                  std::string_view username = "ana", Instant at = {}) {
        // A member such as t0 cannot be a default argument, so an empty Instant stands for it.
        at = at == Instant{} ? t0 : at;
        const auto nonce = auth->issue_challenge(at).value();
        return auth->login(request(device, nonce, with_password, username), at, 1'800'000'000);
    }

    // Builds a correctly signed request. Tests that need a faulty one change a field afterwards.
    static LoginRequest request(const DeviceSigner& device, const std::string& nonce,
                                std::string_view with_password = password,
                                std::string_view username = "ana") {
        return LoginRequest{.username = std::string(username),
                            .password = std::string(with_password),
                            .nonce = nonce,
                            .public_key = device.public_key(),
                            .signature = device.sign(tag, nonce),
                            .device_name = "PC-ANA"};
    }

    // A reply without a code yields "(none)", so a comparison fails with a readable text instead
    // of throwing.
    static std::string code(const Reply& reply) { return reply.body.value("code", std::string("(none)")); }

    Instant t0 = std::chrono::steady_clock::now();
    std::vector<json> snapshots;
    // Declared after snapshots and therefore destroyed first, so its callback cannot reach a
    // vector that is already gone.
    std::unique_ptr<AuthService> auth;
    DeviceSigner laptop{1};
    DeviceSigner desktop{2};
};

TEST_F(AuthTest, SignInIssuesAOneTimeTicketThatOpensASession) {
    const auto reply = sign_in(laptop);
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto ticket = reply.body.at("ticket").get<std::string>();
    // The ticket travels unescaped in the hand-over address, so it must be URL-safe.
    EXPECT_TRUE(
        std::ranges::all_of(ticket, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }));

    const auto session = auth->redeem_ticket(ticket, t0 + 1s);
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(auth->session(*session, t0 + 2s)->username, "ana");
    EXPECT_FALSE(auth->redeem_ticket(ticket, t0 + 2s).has_value()) << "a ticket works once";
    EXPECT_FALSE(auth->redeem_ticket("unknown", t0 + 2s).has_value());

    // A second sign-in from the same device is the same registered device, not a second one.
    ASSERT_EQ(sign_in(laptop).status, 200);
    const auto& devices = snapshots.back()["users"][0]["devices"];
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]["publicKey"], laptop.public_key());
    // Two sign-ins on one entry show that the second updated the device instead of adding another.
    EXPECT_EQ(devices[0]["signIns"], 2);
    EXPECT_EQ(devices[0]["name"], "PC-ANA");
    for (const auto& snapshot : snapshots) {
        EXPECT_EQ(snapshot.dump().find(password), std::string::npos)
            << "the plain password is never persisted";
    }
}

TEST_F(AuthTest, ChallengesAreSingleUseAndShortLived) {
    const auto nonce = auth->issue_challenge(t0).value();
    // A refused attempt spends its nonce too: it cannot be replayed with another password.
    EXPECT_EQ(code(auth->login(request(laptop, nonce, "wrong password"), t0, 0)), "auth.invalid_credentials");
    EXPECT_EQ(code(auth->login(request(laptop, nonce), t0, 0)), "auth.challenge_expired");

    const auto late = auth->issue_challenge(t0).value();
    EXPECT_EQ(code(auth->login(request(laptop, late), t0 + 61s, 0)), "auth.challenge_expired");
    EXPECT_EQ(code(auth->login(request(laptop, "made-up"), t0, 0)), "auth.challenge_expired");
    // Both are issued at the same instant, so a nonce cannot be derived from the time alone.
    EXPECT_NE(auth->issue_challenge(t0).value(), auth->issue_challenge(t0).value());
}

TEST_F(AuthTest, TheSignatureMustCoverTagAndNonceWithTheSentKey) {
    struct Case {
        const char* what;
        std::function<void(LoginRequest&, const std::string& nonce)> tamper;
        int status;
    };
    // The other tag has as many characters as the real one, so its content and not its length must
    // cause the refusal. Cutting one character off the signature leaves an odd number of hex
    // digits. Upper-case hex is the one change that must still be accepted.
    const Case cases[] = {
        {"another device's signature", [&](LoginRequest& r, auto& n) { r.signature = desktop.sign(tag, n); },
         401},
        {"the nonce signed without the tag",
         [&](LoginRequest& r, auto& n) { r.signature = laptop.sign("", n); }, 401},
        {"another tag", [&](LoginRequest& r, auto& n) { r.signature = laptop.sign("other-login::", n); },
         401},
        {"a truncated signature", [](LoginRequest& r, auto&) { r.signature.pop_back(); }, 401},
        {"a signature that is not hex", [](LoginRequest& r, auto&) { r.signature[0] = 'z'; }, 401},
        {"a key that is not hex", [](LoginRequest& r, auto&) { r.public_key.replace(0, 2, "g0"); }, 401},
        {"upper-case hex",
         [](LoginRequest& r, auto&) {
             std::ranges::transform(r.signature, r.signature.begin(), [](char c) { return std::toupper(c); });
             std::ranges::transform(r.public_key, r.public_key.begin(),
                                    [](char c) { return std::toupper(c); });
         },
         200},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh nonce, or it would be refused as expired before its signature
        // mattered. The six refusals all use the name ana at t0, yet the last case must succeed,
        // so bad signatures must not count towards the block that five wrong passwords cause.
        const auto nonce = auth->issue_challenge(t0).value();
        auto tampered = request(laptop, nonce);
        c.tamper(tampered, nonce);
        const auto reply = auth->login(tampered, t0, 0);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
        if (c.status == 401) {
            EXPECT_EQ(code(reply), "auth.invalid_signature") << c.what;
        }
    }
    // The device is known by its key whatever the letter case it arrived in.
    EXPECT_EQ(snapshots.back()["users"][0]["devices"][0]["publicKey"], laptop.public_key());
}

TEST_F(AuthTest, RepeatedWrongPasswordsThrottleTheName) {
    // Five failures are the threshold: each of them still gets the ordinary answer, and the sixth
    // attempt meets the block.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(code(sign_in(laptop, "wrong password")), "auth.invalid_credentials");
    }
    EXPECT_EQ(code(sign_in(laptop)), "auth.throttled") << "even the right password waits out the block";
    EXPECT_EQ(code(sign_in(laptop, password, "someone-else")), "auth.invalid_credentials")
        << "other names are not blocked";
    EXPECT_EQ(sign_in(laptop, password, "ana", t0 + 15min + 1s).status, 200);

    // Failures spread wider than the window never add up to a block.
    start(Directory{.users = {user_named("ana")}});
    // Four failures per round stay one below the threshold. The rounds start at 0, 16 and 32
    // minutes, so the twelve failures never gather in one window, and the right password works at
    // 48 minutes.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(code(sign_in(laptop, "wrong", "ana", t0 + round * 16min)), "auth.invalid_credentials");
        }
    }
    EXPECT_EQ(sign_in(laptop, password, "ana", t0 + 48min).status, 200);
}

TEST_F(AuthTest, TheDeviceRegistryEnforcesItsLimitAndRevocations) {
    ASSERT_EQ(sign_in(laptop).status, 200);
    // The laptop already holds the only place that the limit of one allows.
    EXPECT_EQ(code(sign_in(desktop)), "auth.device_limit");
    EXPECT_EQ(snapshots.back()["users"][0]["devices"].size(), 1u) << "a refused device is not registered";

    auto revoked = user_named("ana");
    revoked.devices.push_back(Device{.public_key = laptop.public_key(), .revoked = true});
    start(Directory{.users = {revoked}});
    EXPECT_EQ(code(sign_in(laptop)), "auth.device_revoked");
    EXPECT_EQ(sign_in(desktop).status, 200) << "a revoked device frees its place";
    // Asked again after the desktop has registered, to show that the revocation lasts and is not
    // overwritten by the new device.
    EXPECT_EQ(code(sign_in(laptop)), "auth.device_revoked");
}

TEST_F(AuthTest, AccountStatesAnswerTheirOwnCodes) {
    auto inactive = user_named("closed-company", 5);
    inactive.client_active = false;
    // The invited user has no password hash, which is a state of its own and not a wrong password.
    start(Directory{.users = {inactive, User{.username = "invited"}}});
    const Reply replies[] = {
        sign_in(laptop, password, "closed-company"),
        sign_in(laptop, "wrong", "closed-company"),
        sign_in(laptop, password, "invited"),
        sign_in(laptop, password, "nobody"),
    };
    EXPECT_EQ(replies[0].status, 403);
    EXPECT_EQ(code(replies[0]), "auth.client_inactive");
    EXPECT_EQ(code(replies[1]), "auth.invalid_credentials")
        << "the company's state shows only to the right password";
    EXPECT_EQ(code(replies[2]), "auth.no_password");
    // An unknown name gets the same code as a wrong password.
    EXPECT_EQ(code(replies[3]), "auth.invalid_credentials");
}

TEST_F(AuthTest, TicketsAndSessionsExpire) {
    const auto late = sign_in(laptop).body.at("ticket").get<std::string>();
    EXPECT_FALSE(auth->redeem_ticket(late, t0 + 61s).has_value());

    // A second ticket is needed, because the first was left to expire.
    const auto ticket = sign_in(laptop).body.at("ticket").get<std::string>();
    const auto session = auth->redeem_ticket(ticket, t0).value();
    EXPECT_TRUE(auth->session(session, t0 + 11h).has_value());
    EXPECT_FALSE(auth->session(session, t0 + 13h).has_value());
    auth->end_session(session);
    EXPECT_FALSE(auth->session(session, t0).has_value());
}

TEST_F(AuthTest, AnInvitationSetsThePasswordOnce) {
    // With the current time given as 1000, the first invitation has time left and the second ended
    // one unit earlier.
    start(Directory{.users = {User{.username = "invited", .device_limit = 1}},
                    .invitations = {Invitation{.token = "tok", .username = "invited", .expires_at = 2000},
                                    Invitation{.token = "old", .username = "invited", .expires_at = 999}}});
    EXPECT_EQ(auth->check_invitation("tok", 1000).body, json({{"username", "invited"}}));
    EXPECT_EQ(auth->check_invitation("old", 1000).status, 404) << "expired";
    EXPECT_EQ(code(auth->check_invitation("nope", 1000)), "invite.invalid");

    // The length rule counts characters: nine letters with diacritics are eighteen bytes, yet short.
    const auto short_reply = auth->accept_invitation("tok", "ăîșțâăîșț", 1000);
    EXPECT_EQ(short_reply.status, 400);
    EXPECT_EQ(short_reply.body, json({{"code", "invite.password_short"}, {"params", {{"min", "10"}}}}));

    // Ten letters, twenty bytes: exactly the minimum. The token still works here, so neither the
    // earlier check nor the refused short password has used it up.
    const std::string chosen = "ăîșțâăîșțâ";
    EXPECT_EQ(auth->accept_invitation("tok", chosen, 1000).status, 200);
    EXPECT_EQ(sign_in(laptop, chosen, "invited").status, 200);
    EXPECT_EQ(auth->check_invitation("tok", 1000).status, 404) << "an invitation works once";
    EXPECT_EQ(auth->accept_invitation("tok", "another password", 1000).status, 404);
}

// A missing member, a number in place of a string, an array, empty text and text that is not JSON
// must each give no request.
TEST(LoginRequest, OnlyAnObjectOfSixStringsIsARequest) {
    const auto full =
        R"({"deviceName":"PC","nonce":"n","password":"p","publicKey":"k","signature":"s","username":"u"})";
    const auto parsed = parse_login_request(full);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->username, "u");
    EXPECT_EQ(parsed->device_name, "PC");
    for (const char* bad :
         {R"({"deviceName":"PC","nonce":"n","password":"p","publicKey":"k","signature":"s"})",
          R"({"deviceName":5,"nonce":"n","password":"p","publicKey":"k","signature":"s","username":"u"})",
          "[]", "", "not json"}) {
        EXPECT_FALSE(parse_login_request(bad).has_value()) << bad;
    }
}

} // namespace
} // namespace dorvex::devserver
