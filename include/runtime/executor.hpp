#pragma once

#include <chrono>
#include <functional>

namespace dorvex::runtime {

using task = std::move_only_function<void()>;

// How long an engine is left to finish its own work around one of its signals before the runtime
// acts on what the signal reported (ending a refused navigation's provisional load, starting a new
// web process after a renderer's end). The one place this delay is written down.
inline constexpr std::chrono::milliseconds engine_settle_delay{100};

// Where work runs. The window thread runs the window system and the inline commands; tasks run on a
// worker pool; blocking work (dialogs waited on, file writes) runs on a pool of its own that grows
// as needed so that a waiting task never starves the others.
class Executor {
public:
    virtual ~Executor() = default;

    // Queues work for the window thread. Thread: any. Work posted from one thread runs in the order
    // it was posted. Work posted after the loop has ended is dropped (the callable is destroyed).
    virtual void post(task work) = 0;
    // Queues work for the window thread to run once `delay` has passed. Thread: any. Dropped like
    // posted work when the loop ends first.
    virtual void post_after(std::chrono::milliseconds delay, task work) = 0;
    // True on the window thread.
    [[nodiscard]] virtual bool on_window_thread() const = 0;
    // Runs work on the worker pool. Thread: any.
    virtual void spawn(task work) = 0;
    // Runs work on the pool for blocking work. Thread: any.
    virtual void spawn_blocking(task work) = 0;
};

} // namespace dorvex::runtime
