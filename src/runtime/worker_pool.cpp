#include "runtime/worker_pool.hpp"

namespace dorvex::runtime {

WorkerPool::WorkerPool(std::size_t min_threads, std::size_t max_threads, std::size_t max_queued)
    : m_max_threads(max_threads), m_max_queued(max_queued) {
    const std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < min_threads; ++i) {
        start_thread_locked();
    }
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads) {
        thread.join();
    }
}

bool WorkerPool::submit(task work) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping || m_queue.size() >= m_max_queued) {
            // Dropped: `work` is destroyed on return, outside the lock, since destroying it may
            // answer a page and wake threads that submit again.
            return false;
        }
        m_queue.push_back(std::move(work));
        if (m_idle < m_queue.size() && m_threads.size() < m_max_threads) {
            start_thread_locked();
        }
    }
    m_wake.notify_one();
    return true;
}

bool WorkerPool::idle() {
    const std::lock_guard lock(m_mutex);
    return m_queue.empty() && m_idle == m_threads.size();
}

void WorkerPool::start_thread_locked() {
    m_threads.emplace_back([this] { run(); });
}

void WorkerPool::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        --m_idle;
        if (m_queue.empty()) {
            return; // stopping, and everything queued has run
        }
        task work = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        try {
            work();
        } catch (...) { // NOLINT(bugprone-empty-catch): nothing to add to what the task reports itself
            // A task's failure is its own; the pool keeps serving the others.
        }
        work = nullptr;
        lock.lock();
    }
}

} // namespace dorvex::runtime
