#include "runtime/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

namespace dorvex::runtime {
namespace {

TEST(WorkerPool, RunsEverythingSubmittedBeforeItIsDestroyed) {
    std::atomic<int> ran{0};
    {
        WorkerPool pool(2, 2);
        for (int i = 0; i < 1000; ++i) {
            pool.submit([&ran] { ran.fetch_add(1); });
        }
    }
    EXPECT_EQ(ran.load(), 1000);
}

TEST(WorkerPool, GrowsSoThatWaitingWorkDoesNotStarveOthers) {
    WorkerPool pool(1, 8);
    std::latch all_started(4);
    std::latch release(1);
    for (int i = 0; i < 4; ++i) {
        pool.submit([&] {
            all_started.count_down();
            release.wait();
        });
    }
    all_started.wait(); // would hang with a fixed single thread
    release.count_down();
}

} // namespace
} // namespace dorvex::runtime
