#include "runtime/worker_pool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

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

// Tasks that each wait until the whole batch has started need the pool to grow: short of threads,
// they wait for good. The pool adds a thread only when no free one will take the work, counting one
// that is still starting as free, and counts threads that come back from work as free again, so a
// second batch on the same pool runs on the threads of the first. A batch is over when the pool is
// idle, and only then may its latches go: a task can still be inside count_down() or wait() when
// the test body already has what it waits for.
TEST(WorkerPool, GrowsSoThatWaitingWorkDoesNotStarveOthers) {
    struct Case {
        std::size_t min_threads;
        std::size_t max_threads;
        int tasks;
        std::size_t threads; // once every task that can run at the same time has started
    };
    // In the last case two tasks wait in the queue until the first three are released.
    const Case cases[] = {
        {1, 8, 4, 4}, {1, 8, 1, 1}, {0, 4, 4, 4}, {2, 8, 1, 2}, {3, 8, 3, 3}, {8, 8, 8, 8}, {1, 3, 5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "min " << c.min_threads << ", max " << c.max_threads << ", " << c.tasks << " tasks");
        const int at_once = std::min(c.tasks, static_cast<int>(c.max_threads));
        std::atomic<int> ran{0};
        WorkerPool pool(c.min_threads, c.max_threads);
        EXPECT_TRUE(pool.idle());
        for (int batch = 0; batch < 2; ++batch) {
            Latch started(at_once);
            Latch release(1);
            for (int i = 0; i < c.tasks; ++i) {
                EXPECT_TRUE(pool.submit([&] {
                    started.count_down();
                    release.wait();
                    ran.fetch_add(1);
                }));
            }
            started.wait(); // waits for good when the pool does not grow
            EXPECT_EQ(pool.threads(), c.threads) << "batch " << batch;
            EXPECT_FALSE(pool.idle());
            release.count_down();
            while (!pool.idle()) {
                std::this_thread::yield();
            }
        }
        EXPECT_EQ(ran.load(), 2 * c.tasks);
    }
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
