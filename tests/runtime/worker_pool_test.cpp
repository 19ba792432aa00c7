#include "runtime/worker_pool.hpp"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

namespace dorvex::runtime {
namespace {

// A count-down latch on a mutex and a condition variable. std::latch is not used: the C++ library
// of the Windows cross-compiler (libstdc++ 12 without a futex) waits on it by reading the count and
// only then sleeping on a condition variable that the counting side signals without the mutex, so a
// count-down that falls between the two is lost and the waiter sleeps for good. The pool itself
// waits on a condition variable under its mutex and is not affected.
class Latch {
public:
    explicit Latch(int count) : m_count(count) {}
    void count_down() {
        {
            const std::lock_guard lock(m_mutex);
            --m_count;
        }
        m_zero.notify_all();
    }
    void wait() {
        std::unique_lock lock(m_mutex);
        m_zero.wait(lock, [this] { return m_count <= 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_zero;
    int m_count;
};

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
    // Before the pool, so that they outlive its threads: the last task can still be inside
    // count_down() and the others inside wait() when this body already has what it waits for.
    Latch all_started(4);
    Latch release(1);
    WorkerPool pool(1, 8);
    for (int i = 0; i < 4; ++i) {
        pool.submit([&] {
            all_started.count_down();
            release.wait();
        });
    }
    all_started.wait(); // would hang with a fixed single thread
    release.count_down();
}

// A task that lets an exception escape does not take the pool down; the failure is said on the
// standard error stream by place and kind, never with the exception's own text.
TEST(WorkerPool, SaysAnEscapedFailureAndKeepsServing) {
    std::atomic<int> ran{0};
    testing::internal::CaptureStderr();
    {
        WorkerPool pool(1, 1);
        EXPECT_TRUE(pool.submit([] { throw std::runtime_error("password hunter2"); }));
        EXPECT_TRUE(pool.submit([] { throw std::bad_alloc(); }));
        EXPECT_TRUE(pool.submit([&ran] { ran.fetch_add(1); }));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_NE(said.find("dorvex: a task on a worker thread failed (an unexpected error)"), std::string::npos)
        << said;
    EXPECT_NE(said.find("dorvex: a task on a worker thread failed (no memory)"), std::string::npos) << said;
    EXPECT_EQ(said.find("hunter2"), std::string::npos) << said;
}

// Work beyond the queue's bound is dropped at once (its callable destroyed, so a promise it carries
// breaks), and everything accepted still runs.
TEST(WorkerPool, DropsWorkBeyondItsQueueBound) {
    Latch started(1);
    Latch release(1);
    std::atomic<int> ran{0};
    std::atomic<int> destroyed_unrun{0};
    struct Counted {
        std::atomic<int>* ran;
        std::atomic<int>* destroyed_unrun;
        bool done = false;
        Counted(std::atomic<int>* r, std::atomic<int>* d) : ran(r), destroyed_unrun(d) {}
        Counted(Counted&& other) noexcept
            : ran(other.ran), destroyed_unrun(other.destroyed_unrun), done(other.done) {
            other.done = true;
        }
        ~Counted() {
            if (!done) {
                destroyed_unrun->fetch_add(1);
            }
        }
    };
    {
        WorkerPool pool(1, 1, 2);
        ASSERT_TRUE(pool.submit([&] {
            started.count_down();
            release.wait();
        }));
        started.wait();
        int accepted = 0;
        for (int i = 0; i < 5; ++i) {
            accepted += pool.submit([c = Counted(&ran, &destroyed_unrun)]() mutable {
                c.ran->fetch_add(1);
                c.done = true;
            })
                            ? 1
                            : 0;
        }
        EXPECT_EQ(accepted, 2);
        EXPECT_EQ(destroyed_unrun.load(), 3);
        release.count_down();
    }
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(destroyed_unrun.load(), 3);
}

} // namespace
} // namespace dorvex::runtime
