// One-time values must stay one-time when requests race for them.

#include "device_signer.hpp"
#include "devserver/auth_service.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace dorvex::devserver {
namespace {

constexpr std::string_view tag = "dorvex-login:";
constexpr int racers = 8;

// Each thread calls the one shared body once, so body must bear concurrent calls. The threads spin
// on go until all have been created, which makes the calls overlap instead of running one after
// another as the threads start.
template <class Body> int count_successes(Body body) {
    std::atomic<int> successes = 0;
    std::atomic<bool> go = false;
    std::vector<std::jthread> threads;
    for (int i = 0; i < racers; ++i) {
        threads.emplace_back([&] {
            while (!go) {
                std::this_thread::yield();
            }
            if (body()) {
                ++successes;
            }
        });
    }
    go = true;
    // Destroying a jthread joins it. Without this the count could be read before the last racer
    // has added to it, and the racers could outlive the locals they hold by reference.
    threads.clear();
    return successes;
}

TEST(Races, ANonceAndATicketEachAdmitExactlyOneRequest) {
    const auto now = std::chrono::steady_clock::now();
    AuthService auth(
        Directory{.users = {User{.username = "ana",
                                 .password_hash = hash_password("parola", minimum_cost()).value(),
                                 .device_limit = 1}}},
        AuthSettings{.login_tag = std::string(tag), .pwhash_cost = minimum_cost()}, nullptr);
    const testing::DeviceSigner device(3);
    const auto nonce = auth.issue_challenge(now).value();
    // All eight racers send this same request, with one nonce and one signature, so only the first
    // to claim the nonce may get a 200.
    const LoginRequest request{.username = "ana",
                               .password = "parola",
                               .nonce = nonce,
                               .public_key = device.public_key(),
                               .signature = device.sign(tag, nonce),
                               .device_name = "PC"};
    std::mutex mutex;
    std::string ticket;
    EXPECT_EQ(count_successes([&] {
                  const auto reply = auth.login(request, now, 0);
                  if (reply.status != 200) {
                      return false;
                  }
                  // If two logins did succeed, unguarded writes to ticket would be a data race;
                  // with the lock the test fails on the count instead.
                  const std::scoped_lock lock(mutex);
                  ticket = reply.body["ticket"].get<std::string>();
                  return true;
              }),
              1);
    EXPECT_EQ(count_successes([&] { return auth.redeem_ticket(ticket, now).has_value(); }), 1);
}

} // namespace
} // namespace dorvex::devserver
