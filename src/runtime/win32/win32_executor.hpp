#pragma once

#include "runtime/executor.hpp"
#include "runtime/worker_pool.hpp"

#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <windows.h>

namespace dorvex::runtime::win32 {

// Window-thread work goes through a message-only window of the thread that built the executor:
// posted callables wait in a queue, and one posted message runs what is queued, in order. Tasks run
// on worker pools.
class Win32Executor final : public Executor {
public:
    Win32Executor();
    Win32Executor(const Win32Executor&) = delete;
    Win32Executor& operator=(const Win32Executor&) = delete;
    ~Win32Executor() override;

    void post(task work) override;
    [[nodiscard]] bool on_window_thread() const override {
        return std::this_thread::get_id() == m_window_thread;
    }
    void spawn(task work) override;
    void spawn_blocking(task work) override;

    // Window thread: drops what is still queued and refuses later posts, so that callers waiting for
    // the window thread see a broken promise instead of waiting forever.
    void stop_posting();
    // Lets running tasks finish and joins the worker threads.
    void join_workers();
    // Runs what is queued now (window thread).
    void run_queued();

private:
    std::thread::id m_window_thread;
    HWND m_window = nullptr;
    std::mutex m_mutex;
    bool m_stopped = false;
    bool m_signalled = false;
    std::deque<task> m_queue;
    std::mutex m_pools_mutex;
    std::unique_ptr<WorkerPool> m_tasks;
    std::unique_ptr<WorkerPool> m_blocking;
};

} // namespace dorvex::runtime::win32
