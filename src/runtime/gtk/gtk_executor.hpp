#pragma once

#include "runtime/executor.hpp"
#include "runtime/worker_pool.hpp"

#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace dorvex::runtime::gtk {

// Window-thread work goes through the GLib main context as idle sources, one per posted callable,
// whose destroy-notify frees the callable whether it ran or not. Tasks run on worker pools.
class GtkExecutor final : public Executor {
public:
    GtkExecutor();
    // Posted callables point back at their executor: it stays where it was made.
    GtkExecutor(const GtkExecutor&) = delete;
    GtkExecutor& operator=(const GtkExecutor&) = delete;
    ~GtkExecutor() override;

    void post(task work) override;
    [[nodiscard]] bool on_window_thread() const override {
        return std::this_thread::get_id() == m_window_thread;
    }
    void spawn(task work) override;
    void spawn_blocking(task work) override;

    // Window thread: drops what is still queued and refuses later posts, so that callers waiting for
    // the window thread see a broken promise instead of waiting forever.
    void stop_posting();
    // Lets running tasks finish and joins the worker threads. Called before the app goes away.
    void join_workers();

private:
    struct Posted;
    static int run_posted(void* data);
    static void free_posted(void* data);

    std::thread::id m_window_thread;
    std::mutex m_mutex;
    bool m_stopped = false;
    std::set<Posted*> m_pending;
    std::mutex m_pools_mutex;
    std::unique_ptr<WorkerPool> m_tasks;
    std::unique_ptr<WorkerPool> m_blocking;
};

} // namespace dorvex::runtime::gtk
