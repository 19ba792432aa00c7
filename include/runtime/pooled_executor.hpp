#pragma once

#include "runtime/executor.hpp"
#include "runtime/worker_pool.hpp"

#include <cstddef>
#include <memory>
#include <mutex>

namespace dorvex::runtime {

// The worker side of every backend's executor: the task pool and the pool for blocking work, with
// the sizes and the bound on queued work that the program runs with. A backend derives from it and
// only says how work reaches its window thread (post, post_after, on_window_thread).
class PooledExecutor : public Executor {
public:
    // Threads of the task pool: a few for the page's calls, more when tasks wait on each other.
    static constexpr std::size_t task_threads_min = 2;
    static constexpr std::size_t task_threads_max = 16;
    // Threads of the blocking pool: each waits on a dialog or a disk, so it may grow further.
    static constexpr std::size_t blocking_threads_min = 1;
    static constexpr std::size_t blocking_threads_max = 64;
    // Work a page's calls can queue beyond the threads that run it; more is refused (the call's
    // answer is then the generic error), so that no page can make the queues grow without end.
    static constexpr std::size_t max_queued_tasks = 256;

    PooledExecutor();
    PooledExecutor(const PooledExecutor&) = delete;
    PooledExecutor& operator=(const PooledExecutor&) = delete;
    ~PooledExecutor() override;

    void spawn(task work) final;
    void spawn_blocking(task work) final;

    // True when no task is queued or running in either pool.
    [[nodiscard]] bool workers_idle();
    // Lets running tasks finish and joins the worker threads; work spawned from then on is dropped.
    // A derived executor calls it in its own destructor, before what its tasks post to goes away.
    void join_workers();

private:
    std::mutex m_pools_mutex;
    std::unique_ptr<WorkerPool> m_tasks;
    std::unique_ptr<WorkerPool> m_blocking;
};

} // namespace dorvex::runtime
