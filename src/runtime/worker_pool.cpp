#include "runtime/worker_pool.hpp"

#include "runtime/dropped_error.hpp"

namespace dorvex::runtime {

WorkerPool::WorkerPool(std::size_t min_threads, std::size_t max_threads, std::size_t max_queued)
    : m_max_threads(max_threads), m_max_queued(max_queued) {
    const std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < min_threads; ++i) {
        if (!start_thread_locked()) {
            break; // tried again by the next submit that finds no thread free
        }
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
    task unrunnable; // destroyed after the lock is released, as dropped work is
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping || m_queue.size() >= m_max_queued) {
            // Dropped: `work` is destroyed on return, outside the lock, since destroying it may
            // answer a page and wake threads that submit again.
            return false;
        }
        m_queue.push_back(std::move(work));
        if (m_idle < m_queue.size() && m_threads.size() < m_max_threads && !start_thread_locked() &&
            m_threads.empty()) {
            // No thread runs it, nor ever will: dropped like work beyond the bound. With threads
            // running, it waits for one of them instead.
            unrunnable = std::move(m_queue.back());
            m_queue.pop_back();
            return false;
        }
    }
    m_wake.notify_one();
    return true;
}

bool WorkerPool::idle() {
    const std::lock_guard lock(m_mutex);
    return m_queue.empty() && m_idle == m_threads.size();
}

std::size_t WorkerPool::threads() {
    const std::lock_guard lock(m_mutex);
    return m_threads.size();
}

bool WorkerPool::start_thread_locked() noexcept {
    try {
        m_threads.emplace_back([this] { run(); });
    } catch (...) {
        report_dropped_error("starting a worker thread");
        return false;
    }
    // Free from now on, not from when it first reaches its wait: it cannot take the lock before
    // this returns, and then takes work before it waits. Counted later, a piece submitted in
    // between would start a thread that nothing needs.
    ++m_idle;
    return true;
}

void WorkerPool::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) {
            return; // stopping, and everything queued has run
        }
        --m_idle;
        task work = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        try {
            work();
        } catch (...) {
            // A task reports its own failures; one that escaped is said, and the pool keeps serving
            // the others.
            report_dropped_error("a task on a worker thread");
        }
        work = nullptr;
        lock.lock();
        ++m_idle;
    }
}

} // namespace dorvex::runtime
