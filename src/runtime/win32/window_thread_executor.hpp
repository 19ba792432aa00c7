#pragma once

#include "runtime/pooled_executor.hpp"

#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <windows.h>

namespace dorvex::runtime::win32 {

// Window-thread work goes through a message-only window that the executor makes on the thread that
// builds it (the window thread). Posted callables wait in a queue; the first of a batch posts one
// message to that window, which runs the whole batch in order. A window message, unlike a thread
// message, is also dispatched by the modal loops of the system (a message box, moving or sizing a
// window), so posted work keeps running while one of them is open; so are the timers of delayed
// work. Tasks run on the shared worker pools.
class WindowThreadExecutor final : public PooledExecutor {
public:
    // Fails (is_live() false) only when the system refuses the message-only window; posts are then
    // dropped at once.
    WindowThreadExecutor();
    // Posted messages point back at this object: it stays where it was made.
    WindowThreadExecutor(const WindowThreadExecutor&) = delete;
    WindowThreadExecutor& operator=(const WindowThreadExecutor&) = delete;
    ~WindowThreadExecutor() override;

    // Thread: any. A callable that cannot be queued (stopped, or PostMessageW failed) is destroyed
    // before post() returns, which breaks any promise it carries.
    void post(task work) override;
    // A timer of the message window, set from the window thread (posted there first when called
    // from another one), that runs `work` once.
    void post_after(std::chrono::milliseconds delay, task work) override;
    [[nodiscard]] bool on_window_thread() const override {
        return std::this_thread::get_id() == m_window_thread;
    }

    [[nodiscard]] bool is_live() const { return m_window != nullptr; }
    // Window thread: refuses later posts and destroys what is still queued or waiting for its timer
    // (outside the lock), so that callers waiting for the window thread see a broken promise
    // instead of waiting forever.
    void stop_posting();

private:
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // Window thread: runs the batch queued now; work posted meanwhile waits for the next message.
    void run_queued();
    // Window thread: the timer `id` went off.
    void run_timer(UINT_PTR id);

    std::thread::id m_window_thread;
    HWND m_window = nullptr;
    std::mutex m_mutex;
    bool m_stopped = false;
    // Whether a message for the queued work is on its way.
    bool m_signalled = false;
    std::deque<task> m_queue;
    // Delayed work by its timer's number (window thread only).
    std::map<UINT_PTR, task> m_timers;
    UINT_PTR m_next_timer = 0;
};

} // namespace dorvex::runtime::win32
