#pragma once

#include "runtime/executor.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace dorvex::runtime {

// A pool of worker threads that starts with `min_threads` and adds threads, up to `max_threads`,
// when every thread is busy. Work is run in submission order as threads become free; at most
// `max_queued` pieces wait for a thread, and work submitted beyond that is dropped (the callable is
// destroyed at once, which breaks any promise or answer it carries). The destructor lets queued
// work finish and joins the threads.
//
// A thread is busy from taking a piece of work until it has destroyed it, and free otherwise, also
// while it is still starting. A piece submitted when fewer threads are free than pieces wait starts
// a thread (up to `max_threads`): work that waits on other work does not starve it, and no thread
// is added for a piece that a free thread will take.
class WorkerPool {
public:
    static constexpr std::size_t unbounded = static_cast<std::size_t>(-1);

    WorkerPool(std::size_t min_threads, std::size_t max_threads, std::size_t max_queued = unbounded);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False when the work was dropped (the queue is full or the pool is stopping).
    bool submit(task work);
    // True when nothing is queued and no thread is running work.
    [[nodiscard]] bool idle();
    // How many threads the pool has started (they live until it is destroyed).
    [[nodiscard]] std::size_t threads();

private:
    void run();
    // False when no thread could be started (the system's limit, or no memory); said on stderr.
    bool start_thread_locked() noexcept;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<task> m_queue;
    std::vector<std::thread> m_threads;
    // Threads that are not running work: waiting, woken and not yet holding a piece, or starting.
    // Each of them takes a queued piece before it waits, so `m_idle < m_queue.size()` means a piece
    // that no thread will take until some work ends.
    std::size_t m_idle = 0;
    std::size_t m_max_threads;
    std::size_t m_max_queued;
    bool m_stopping = false;
};

} // namespace dorvex::runtime
