#include "gtk_executor.hpp"

#include "runtime/dropped_error.hpp"

#include <glib.h>
#include <vector>

namespace dorvex::runtime::gtk {

namespace {

// Work a page's calls can queue beyond the threads that run it; more is refused (the call's answer
// is then the generic error), so that no page can make the queues grow without end.
constexpr std::size_t max_queued_tasks = 256;

} // namespace

struct GtkExecutor::Posted {
    GtkExecutor* owner = nullptr;
    task work;
    guint source = 0;
};

GtkExecutor::GtkExecutor()
    : m_window_thread(std::this_thread::get_id()),
      m_tasks(std::make_unique<WorkerPool>(2, 16, max_queued_tasks)),
      m_blocking(std::make_unique<WorkerPool>(1, 64, max_queued_tasks)) {}

GtkExecutor::~GtkExecutor() {
    stop_posting();
    join_workers();
}

int GtkExecutor::run_posted(void* data) {
    auto* posted = static_cast<Posted*>(data);
    {
        const std::lock_guard lock(posted->owner->m_mutex);
        posted->owner->m_pending.erase(posted);
    }
    try {
        if (posted->work) {
            posted->work();
        }
    } catch (...) {
        // Window-thread work reports its own failures; one that escaped must not reach GLib.
        report_dropped_error("work posted to the window thread");
    }
    return G_SOURCE_REMOVE;
}

void GtkExecutor::free_posted(void* data) {
    delete static_cast<Posted*>(data);
}

void GtkExecutor::post(task work) {
    auto posted = std::make_unique<Posted>();
    posted->owner = this;
    posted->work = std::move(work);
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopped) {
            return; // the callable is destroyed here, which breaks any promise it carries
        }
        // Same priority as the engine's own idle work, so answers keep their order with events.
        posted->source = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkExecutor::run_posted, posted.get(),
                                         &GtkExecutor::free_posted);
        m_pending.insert(posted.release());
    }
}

void GtkExecutor::spawn(task work) {
    const std::lock_guard lock(m_pools_mutex);
    if (m_tasks) {
        m_tasks->submit(std::move(work));
    }
}

void GtkExecutor::spawn_blocking(task work) {
    const std::lock_guard lock(m_pools_mutex);
    if (m_blocking) {
        m_blocking->submit(std::move(work));
    }
}

void GtkExecutor::stop_posting() {
    std::set<Posted*> dropped;
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        dropped.swap(m_pending);
    }
    // Removing a source runs its destroy-notify, which frees the callable (outside our lock, since
    // freeing it may wake threads that post again).
    for (auto* posted : dropped) {
        g_source_remove(posted->source);
    }
}

void GtkExecutor::join_workers() {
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

} // namespace dorvex::runtime::gtk
