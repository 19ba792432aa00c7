#pragma once

#include "runtime/pooled_executor.hpp"

#include <mutex>
#include <set>
#include <thread>

namespace dorvex::runtime::gtk {

// Window-thread work goes through the GLib main context as idle sources, one per posted callable,
// whose destroy-notify frees the callable whether it ran or not (delayed work as timeout sources).
// Tasks run on the shared worker pools.
class GtkExecutor final : public PooledExecutor {
public:
    GtkExecutor();
    // Posted callables point back at their executor: it stays where it was made.
    GtkExecutor(const GtkExecutor&) = delete;
    GtkExecutor& operator=(const GtkExecutor&) = delete;
    ~GtkExecutor() override;

    void post(task work) override;
    void post_after(std::chrono::milliseconds delay, task work) override;
    [[nodiscard]] bool on_window_thread() const override {
        return std::this_thread::get_id() == m_window_thread;
    }

    // Window thread: drops what is still queued and refuses later posts, so that callers waiting for
    // the window thread see a broken promise instead of waiting forever.
    void stop_posting();

private:
    struct Posted;
    static int run_posted(void* data);
    static void free_posted(void* data);
    void add_source(task work, unsigned delay_ms);

    std::thread::id m_window_thread;
    std::mutex m_mutex;
    bool m_stopped = false;
    std::set<Posted*> m_pending;
};

} // namespace dorvex::runtime::gtk
