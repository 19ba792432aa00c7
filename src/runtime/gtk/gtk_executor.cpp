#include "gtk_executor.hpp"

#include "runtime/dropped_error.hpp"

#include <algorithm>
#include <glib.h>

namespace dorvex::runtime::gtk {

struct GtkExecutor::Posted {
    GtkExecutor* owner = nullptr;
    task work;
    guint source = 0;
};

GtkExecutor::GtkExecutor() : m_window_thread(std::this_thread::get_id()) {}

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
    add_source(std::move(work), 0);
}

void GtkExecutor::post_after(std::chrono::milliseconds delay, task work) {
    add_source(std::move(work),
               static_cast<unsigned>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0)));
}

void GtkExecutor::add_source(task work, unsigned delay_ms) {
    auto posted = std::make_unique<Posted>();
    posted->owner = this;
    posted->work = std::move(work);
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopped) {
            return; // the callable is destroyed here, which breaks any promise it carries
        }
        // Same priority as the engine's own idle work, so answers keep their order with events.
        posted->source = delay_ms == 0
                             ? g_idle_add_full(G_PRIORITY_DEFAULT, &GtkExecutor::run_posted, posted.get(),
                                               &GtkExecutor::free_posted)
                             : g_timeout_add_full(G_PRIORITY_DEFAULT, delay_ms, &GtkExecutor::run_posted,
                                                  posted.get(), &GtkExecutor::free_posted);
        m_pending.insert(posted.release());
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

} // namespace dorvex::runtime::gtk
