#include "shell/commands/update_task.hpp"
#include "shell/update/declined_update.hpp"
#include "shell/update/update_gate.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace dorvex::shell {
namespace {

using P = UpdatePhase;

UpdateSnapshot state(P phase, std::optional<std::string> version = {},
                     std::optional<std::uint8_t> percent = {}, bool signed_in = false,
                     bool entering = false) {
    return {phase, std::move(version), percent, signed_in, entering};
}

TEST(UpdateGate, SnapshotStartsCheckingWithNulls) {
    const UpdateGate gate;
    // Absent values appear as null and their keys stay in place. The sign-in flag is not part of
    // the JSON. The texts are compared whole, so the order of the keys matters too.
    EXPECT_EQ(gate.snapshot().to_json().dump(), R"({"phase":"checking","version":null,"percent":null})");
    EXPECT_EQ(state(P::downloading, "0.2.0", 42).to_json().dump(),
              R"({"phase":"downloading","version":"0.2.0","percent":42})");
}

TEST(UpdateGate, TransitionsFollowTheStateTable) {
    struct Case {
        const char* what;
        UpdateSnapshot from;
        std::function<bool(UpdateSnapshot&)> step;
        bool goes_on;
        UpdateSnapshot to;
    };
    const auto download = [](UpdateSnapshot& s) { return gate_state::begin_download(s, "0.2.0"); };
    const auto install = [](UpdateSnapshot& s) { return gate_state::begin_install(s); };
    const auto sign_in = [](UpdateSnapshot& s) { return gate_state::sign_in(s); };
    const auto committed = [](UpdateSnapshot& s) {
        gate_state::entered(s, true);
        return true;
    };
    const auto lost = [](UpdateSnapshot& s) {
        gate_state::entered(s, false);
        return true;
    };
    const auto progress = [](UpdateSnapshot& s) {
        gate_state::set_progress(s, 120);
        return true;
    };
    const Case cases[] = {
        {"update found", state(P::checking), download, true, state(P::downloading, "0.2.0", 0)},
        {"update found after sign-in", state(P::checking, {}, {}, true), download, false,
         state(P::none, {}, {}, true)},
        {"none is final", state(P::none), download, false, state(P::none)},
        {"progress is capped", state(P::downloading, "0.2.0", 3), progress, true,
         state(P::downloading, "0.2.0", 100)},
        {"progress outside a download", state(P::none), progress, true, state(P::none)},
        {"verified package", state(P::downloading, "0.2.0", 77), install, true,
         state(P::installing, "0.2.0", 77)},
        {"sign-in during the download", state(P::downloading, "0.2.0", 77, true), install, false,
         state(P::none, {}, {}, true)},
        {"sign-in while checking", state(P::checking), sign_in, true,
         state(P::checking, {}, {}, false, true)},
        {"sign-in while downloading", state(P::downloading, "0.2.0", 5), sign_in, true,
         state(P::downloading, "0.2.0", 5, false, true)},
        {"sign-in while installing", state(P::installing, "0.2.0", 100), sign_in, false,
         state(P::installing, "0.2.0", 100)},
        {"sign-in after a failed install", state(P::none), sign_in, true,
         state(P::none, {}, {}, false, true)},
        {"the server's page commits", state(P::checking, {}, {}, false, true), committed, true,
         state(P::checking, {}, {}, true)},
        {"the hand-over is lost", state(P::checking, {}, {}, false, true), lost, true, state(P::checking)},
        {"download after a lost hand-over", state(P::checking), download, true,
         state(P::downloading, "0.2.0", 0)},
        {"download while entering", state(P::checking, {}, {}, false, true), download, true,
         state(P::downloading, "0.2.0", 0, false, true)},
        {"install while entering", state(P::downloading, "0.2.0", 77, false, true), install, false,
         state(P::none, {}, {}, false, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = c.from;
        EXPECT_EQ(c.step(s), c.goes_on);
        EXPECT_EQ(s, c.to);
    }
}

// Many sign-ins race the decision to install, again and again: exactly one side wins each time,
// and the loser sees what the winner did.
TEST(UpdateGate, ExactlyOneOfSignInAndInstallWins) {
    constexpr int rounds = 200;
    constexpr int sign_ins = 4;
    for (int round = 0; round < rounds; ++round) {
        UpdateGate gate;
        ASSERT_TRUE(gate.begin_download("0.2.0"));
        std::atomic<bool> go{false};
        std::atomic<int> admitted{0};
        bool installing = false;
        std::vector<std::thread> threads;
        for (int i = 0; i < sign_ins; ++i) {
            threads.emplace_back([&] {
                while (!go.load()) {
                }
                if (gate.try_sign_in()) {
                    admitted.fetch_add(1);
                }
            });
        }
        threads.emplace_back([&] {
            while (!go.load()) {
            }
            installing = gate.begin_install();
        });
        go.store(true);
        for (auto& t : threads) {
            t.join();
        }
        const auto final_state = gate.snapshot();
        if (installing) {
            EXPECT_EQ(admitted.load(), 0);
            EXPECT_EQ(final_state.phase, P::installing);
            EXPECT_FALSE(final_state.entering);
        } else {
            EXPECT_EQ(admitted.load(), sign_ins);
            EXPECT_EQ(final_state.phase, P::none);
            EXPECT_TRUE(final_state.entering);
        }
    }
}

TEST(DeclinedUpdate, WritesCompactJsonAndReadsItBack) {
    const DeclinedUpdate record{"0.2.0", 1'800'000'000};
    EXPECT_EQ(serialize_declined(record), R"({"version":"0.2.0","at":1800000000})");
    const auto back = parse_declined(serialize_declined(record));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->version, "0.2.0");
    EXPECT_EQ(back->at, 1'800'000'000u);
    // Unknown keys and another order of the keys do not spoil a record.
    EXPECT_TRUE(parse_declined(R"({"at":5,"extra":[1],"version":"x"})").has_value());
    // The largest 64-bit value must come back exactly. A detour through a double would round it,
    // since a double holds 53 significant bits.
    EXPECT_EQ(parse_declined(R"({"version":"x","at":18446744073709551615})")->at, 18446744073709551615u);
}

TEST(DeclinedUpdate, UnreadableRecordsCountAsNone) {
    // The time must be an unsigned integer, so -1, 5.5 and "5" are refused and not converted. The
    // last number is 2 to the power of 64, one more than fits.
    for (const char* text :
         {"", "{", "[]", "null", R"({"version":"0.2.0"})", R"({"at":5})", R"({"version":"0.2.0","at":-1})",
          R"({"version":"0.2.0","at":"5"})", R"({"version":"0.2.0","at":5.5})", R"({"version":2,"at":5})",
          R"({"version":"0.2.0","at":18446744073709551616})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_declined(text).has_value());
    }
}

TEST(DeclinedUpdate, HoldsTheSameVersionForADay) {
    const DeclinedUpdate record{"0.2.0", 1'000'000};
    struct Case {
        const char* what;
        std::string_view version;
        std::uint64_t now;
        bool holds;
    };
    // The record holds from its own second up to, but not including, 86,400 seconds later:
    // 1,086,399 still holds and 1,086,400 does not. A time before the record does not hold either,
    // so a clock set back cannot stretch the wait.
    const Case cases[] = {
        {"right after", "0.2.0", 1'000'000, true},
        {"a second before the day is over", "0.2.0", 1'000'000 + 86'399, true},
        {"a day later", "0.2.0", 1'000'000 + 86'400, false},
        {"another version", "0.2.1", 1'000'001, false},
        {"text comparison is exact", "v0.2.0", 1'000'001, false},
        {"clock set back", "0.2.0", 999'999, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(declined_holds(record, c.version, c.now), c.holds);
    }
    using namespace std::chrono;
    // The fraction is cut off and not rounded, so 999 milliseconds do not reach the next second.
    EXPECT_EQ(unix_seconds(system_clock::time_point(seconds(1'800'000'000) + milliseconds(999))),
              1'800'000'000u);
    // Times before 1970 become 0, where a plain conversion to unsigned would give a huge number.
    EXPECT_EQ(unix_seconds(system_clock::time_point(-seconds(5))), 0u);
}

TEST(DownloadPercent, IsIntegerShareCappedAndSaturating) {
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t received;
        std::optional<std::uint64_t> total;
        std::optional<std::uint8_t> percent;
    };
    // The share is received * 100 / total in whole numbers: 199 of 200 is 99.5 and gives 99, so
    // 100 appears no earlier than the last byte. A missing or zero total gives no percentage. In
    // the last case the product would be 85 above the maximum. Held at the maximum it yields 50,
    // but wrapped around it would be 84 and yield 0.
    const Case cases[] = {
        {0, 200, 0},
        {1, 200, 0},
        {2, 200, 1},
        {199, 200, 99},
        {200, 200, 100},
        {500, 200, 100},
        {5, {}, {}},
        {5, 0, {}},
        {std::uint64_t{5} << 30, std::uint64_t{10} << 30, 50},
        // Past the largest product the product saturates instead of wrapping around to a small number.
        {max, max, 1},
        {max / 100 + 1, 2 * (max / 100), 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.received));
        EXPECT_EQ(download_percent(c.received, c.total), c.percent);
    }
}

} // namespace
} // namespace dorvex::shell
