#include "runtime/document_events.hpp"

#include "runtime/pooled_executor.hpp"
#include "runtime/testing/test_app.hpp"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace dorvex::runtime {
namespace {

struct Recorder {
    std::vector<std::string> sent;
    DocumentEvents events{[this](const std::string& event, const dorvex::json&) { sent.push_back(event); }};
};

TEST(DocumentEvents, HeldEventsGoToTheFirstDocumentButNotToALaterOne) {
    Recorder page;
    page.events.emit("before-first", nullptr);
    page.events.document_changed();
    page.events.document_identified(page.events.generation());
    EXPECT_EQ(page.sent, std::vector<std::string>{"before-first"});

    page.events.navigation_started();
    page.events.emit("for-the-old-page", nullptr);
    page.events.document_changed();
    page.events.emit("for-the-new-page", nullptr);
    page.events.document_identified(page.events.generation());
    EXPECT_EQ(page.sent, (std::vector<std::string>{"before-first", "for-the-new-page"}));
}

TEST(DocumentEvents, AStaleIdentificationAndAnEndedNavigationReleaseOnlyTheRightDocument) {
    Recorder page;
    page.events.document_changed();
    const auto gone = page.events.generation();
    page.events.document_changed();
    page.events.emit("held", nullptr);
    page.events.document_identified(gone); // the answer of a document that has gone since
    EXPECT_TRUE(page.sent.empty());

    page.events.document_identified(page.events.generation());
    page.events.navigation_started();
    page.events.emit("during-a-refused-navigation", nullptr);
    EXPECT_EQ(page.sent, std::vector<std::string>{"held"});
    page.events.navigation_ended(); // the current document stays and takes what waited
    EXPECT_EQ(page.sent, (std::vector<std::string>{"held", "during-a-refused-navigation"}));
}

TEST(DocumentEvents, APageThatNeverBecomesReadyKeepsOnlyTheNewestEvents) {
    Recorder page;
    for (std::size_t i = 0; i < DocumentEvents::max_queued + 10; ++i) {
        page.events.emit(std::to_string(i), nullptr);
    }
    EXPECT_EQ(page.events.held(), DocumentEvents::max_queued);
    page.events.document_changed();
    page.events.document_identified(page.events.generation());
    ASSERT_EQ(page.sent.size(), DocumentEvents::max_queued);
    EXPECT_EQ(page.sent.front(), "10");
}

// The testing backend runs on the program's own pools, so tests see their bound.
TEST(PooledExecutor, TheTestingBackendRefusesTasksBeyondTheBound) {
    auto app = testing::make_test_app();
    std::mutex mutex;
    std::condition_variable wake;
    bool release = false;
    std::atomic<int> started{0};
    std::atomic<int> ran{0};
    auto block = [&] {
        ++started;
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return release; });
    };
    for (std::size_t i = 0; i < PooledExecutor::task_threads_max; ++i) {
        app->executor().spawn(block);
    }
    ASSERT_TRUE(
        app->pump_until([&] { return started == static_cast<int>(PooledExecutor::task_threads_max); }));
    for (std::size_t i = 0; i < PooledExecutor::max_queued_tasks + 5; ++i) {
        app->executor().spawn([&] { ++ran; });
    }
    {
        const std::lock_guard lock(mutex);
        release = true;
    }
    wake.notify_all();
    ASSERT_TRUE(app->pump_until([&] { return ran == static_cast<int>(PooledExecutor::max_queued_tasks); }));
    app->pump_until([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(ran, static_cast<int>(PooledExecutor::max_queued_tasks));
}

TEST(PooledExecutor, DelayedWorkRunsAfterWorkPostedLater) {
    auto app = testing::make_test_app();
    std::vector<std::string> order;
    app->executor().post_after(std::chrono::milliseconds(30), [&] { order.emplace_back("delayed"); });
    app->executor().post([&] { order.emplace_back("posted"); });
    app->pump();
    EXPECT_EQ(order, std::vector<std::string>{"posted"});
    ASSERT_TRUE(app->pump_until([&] { return order.size() == 2; }));
    EXPECT_EQ(order.back(), "delayed");
}

} // namespace
} // namespace dorvex::runtime
