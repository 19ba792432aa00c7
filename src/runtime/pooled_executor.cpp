#include "runtime/pooled_executor.hpp"

namespace dorvex::runtime {

PooledExecutor::PooledExecutor()
    : m_tasks(std::make_unique<WorkerPool>(task_threads_min, task_threads_max, max_queued_tasks)),
      m_blocking(std::make_unique<WorkerPool>(blocking_threads_min, blocking_threads_max, max_queued_tasks)) {
}

PooledExecutor::~PooledExecutor() {
    join_workers();
}

void PooledExecutor::spawn(task work) {
    const std::lock_guard lock(m_pools_mutex);
    if (m_tasks) {
        m_tasks->submit(std::move(work));
    }
}

void PooledExecutor::spawn_blocking(task work) {
    const std::lock_guard lock(m_pools_mutex);
    if (m_blocking) {
        m_blocking->submit(std::move(work));
    }
}

bool PooledExecutor::workers_idle() {
    const std::lock_guard lock(m_pools_mutex);
    return (!m_tasks || m_tasks->idle()) && (!m_blocking || m_blocking->idle());
}

void PooledExecutor::join_workers() {
    std::unique_ptr<WorkerPool> tasks;
    std::unique_ptr<WorkerPool> blocking;
    {
        const std::lock_guard lock(m_pools_mutex);
        tasks = std::move(m_tasks);
        blocking = std::move(m_blocking);
    }
    // Joined outside the lock: a finishing task that spawns more work finds no pool and drops it.
    tasks.reset();
    blocking.reset();
}

} // namespace dorvex::runtime
