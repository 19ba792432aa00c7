#pragma once

#include <functional>

namespace dorvex::runtime {

using task = std::move_only_function<void()>;

// Where work runs. The window thread runs the window system and the inline commands; tasks run on a
// worker pool; blocking work (dialogs waited on, file writes) runs on a pool of its own that grows
// as needed so that a waiting task never starves the others.
class Executor {
public:
    virtual ~Executor() = default;

    // Queues work for the window thread. Thread: any. Work posted from one thread runs in the order
    // it was posted. Work posted after the loop has ended is dropped (the callable is destroyed).
    virtual void post(task work) = 0;
    // True on the window thread.
    [[nodiscard]] virtual bool on_window_thread() const = 0;
    // Runs work on the worker pool. Thread: any.
    virtual void spawn(task work) = 0;
    // Runs work on the pool for blocking work. Thread: any.
    virtual void spawn_blocking(task work) = 0;
};

} // namespace dorvex::runtime
