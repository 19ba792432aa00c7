#include "shell/unsaved/unsaved.hpp"

#include <atomic>
#include <barrier>
#include <gtest/gtest.h>
#include <thread>

namespace dorvex::shell {
namespace {

using namespace std::chrono_literals;

const monotonic_time start{std::chrono::hours(1)};

// Close requests that arrive together start exactly one question; the others are swallowed.
TEST(UnsavedConcurrency, SimultaneousCloseRequestsStartOneQuestion) {
    constexpr int windows = 8;
    for (int round = 0; round < 50; ++round) {
        Unsaved unsaved;
        for (int w = 0; w < windows; ++w) {
            unsaved.set("w" + std::to_string(w), "Close?", {"item"}, w % 2 == 0);
        }
        std::atomic<int> asked{0};
        std::atomic<int> swallowed{0};
        std::barrier go(windows);
        std::vector<std::jthread> threads;
        for (int w = 0; w < windows; ++w) {
            threads.emplace_back([&, w] {
                go.arrive_and_wait();
                const auto action = unsaved.close_requested("w" + std::to_string(w), start).action;
                (action == CloseAction::swallow ? swallowed : asked)++;
            });
        }
        threads.clear();
        EXPECT_EQ(asked.load(), 1);
        EXPECT_EQ(swallowed.load(), windows - 1);
    }
}

// The native answer ends the question from another thread while the window thread goes on
// reporting, forgetting and closing; every reader sees a consistent registry.
TEST(UnsavedConcurrency, AnswersReportsAndClosesInterleaveSafely) {
    Unsaved unsaved;
    std::atomic<bool> stop{false};
    std::jthread answerer([&] {
        while (!stop) {
            unsaved.clear_pending();
        }
    });
    std::jthread reader([&] {
        const std::vector<std::string> labels{"main", "elements"};
        while (!stop) {
            const auto items = unsaved.unsaved_items(labels);
            const auto message = unsaved.close_message(labels);
            // Reports are replaced whole, so a reader never sees half of one.
            if (message) {
                EXPECT_EQ(message->rfind("Q\n\n", 0), 0U);
            }
            EXPECT_EQ(items.size() % 2, 0U);
            EXPECT_LE(items.size(), 4U);
        }
    });
    for (int i = 0; i < 20000; ++i) {
        const std::string label = i % 3 == 0 ? "elements" : "main";
        unsaved.set(label, "Q", i % 5 == 0 ? std::vector<std::string>{} : std::vector<std::string>{"a", "b"},
                    i % 2 == 0);
        (void)unsaved.close_requested("main", start + std::chrono::seconds(i % 7));
        if (i % 11 == 0) {
            unsaved.forget_webview(label);
        }
    }
    stop = true;
}

} // namespace
} // namespace dorvex::shell
