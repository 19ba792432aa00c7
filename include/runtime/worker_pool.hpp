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
// when every thread is busy. Work is run in submission order as threads become free. The
// destructor lets queued work finish and joins the threads.
class WorkerPool {
public:
    WorkerPool(std::size_t min_threads, std::size_t max_threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(task work);
    // True when nothing is queued and no thread is running work.
    [[nodiscard]] bool idle();

private:
    void run();
    void start_thread_locked();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<task> m_queue;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    std::size_t m_max_threads;
    bool m_stopping = false;
};

} // namespace dorvex::runtime
