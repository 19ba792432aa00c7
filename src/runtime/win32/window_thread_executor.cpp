#include "window_thread_executor.hpp"

#include "runtime/dropped_error.hpp"

#include <algorithm>
#include <utility>

namespace dorvex::runtime::win32 {
namespace {

// Work a page's calls can queue beyond the threads that run it; more is refused (the call's answer
// is then the generic error), so that no page can make the queues grow without end.
constexpr std::size_t max_queued_tasks = 256;

constexpr UINT run_queued_message = WM_APP + 1;
constexpr const wchar_t* class_name = L"DorvexWindowThread";

ATOM register_class(WNDPROC procedure) {
    static const ATOM atom = [procedure] {
        WNDCLASSEXW type{};
        type.cbSize = sizeof(type);
        type.lpfnWndProc = procedure;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = class_name;
        return RegisterClassExW(&type);
    }();
    return atom;
}

} // namespace

WindowThreadExecutor::WindowThreadExecutor()
    : m_window_thread(std::this_thread::get_id()),
      m_tasks(std::make_unique<WorkerPool>(2, 16, max_queued_tasks)),
      m_blocking(std::make_unique<WorkerPool>(1, 64, max_queued_tasks)) {
    if (register_class(&WindowThreadExecutor::window_procedure) != 0) {
        m_window = CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    }
    if (m_window != nullptr) {
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    } else {
        m_stopped = true;
    }
}

WindowThreadExecutor::~WindowThreadExecutor() {
    stop_posting();
    join_workers();
    if (m_window != nullptr) {
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        // A message still in the thread's queue then finds no executor.
        DestroyWindow(m_window);
    }
}

LRESULT CALLBACK WindowThreadExecutor::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                        LPARAM lparam) {
    if (message == run_queued_message || message == WM_TIMER) {
        // The window's user data holds its executor.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        if (auto* self = reinterpret_cast<WindowThreadExecutor*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            if (message == WM_TIMER) {
                self->run_delayed(static_cast<UINT_PTR>(wparam));
            } else {
                self->run_queued();
            }
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void WindowThreadExecutor::post(task work) {
    std::unique_lock lock(m_mutex);
    if (m_stopped) {
        lock.unlock();
        return; // `work` is destroyed here, outside the lock
    }
    m_queue.push_back(std::move(work));
    if (m_signalled) {
        return;
    }
    if (PostMessageW(m_window, run_queued_message, 0, 0) != FALSE) {
        m_signalled = true;
        return;
    }
    // Without its message the batch would never run: the queue held nothing before this callable
    // (no message was on its way), so it alone goes again, and is freed outside the lock.
    task refused = std::move(m_queue.back());
    m_queue.pop_back();
    lock.unlock();
    refused = nullptr;
}

void WindowThreadExecutor::post_after(std::chrono::milliseconds delay, task work) {
    if (delay.count() <= 0) {
        post(std::move(work));
        return;
    }
    // A window's timer can only be set on its own thread.
    post([this, delay, work = std::move(work)]() mutable {
        const UINT_PTR timer = m_next_timer++;
        const auto ms =
            static_cast<UINT>(std::min<std::chrono::milliseconds::rep>(delay.count(), USER_TIMER_MAXIMUM));
        if (SetTimer(m_window, timer, ms, nullptr) != 0) {
            m_delayed.emplace(timer, std::move(work));
        }
    });
}

void WindowThreadExecutor::run_delayed(UINT_PTR timer) {
    KillTimer(m_window, timer);
    const auto found = m_delayed.find(timer);
    if (found == m_delayed.end()) {
        return;
    }
    task work = std::move(found->second);
    m_delayed.erase(found);
    try {
        if (work) {
            work();
        }
    } catch (...) {
        report_dropped_error("work posted to the window thread");
    }
}

void WindowThreadExecutor::run_queued() {
    std::deque<task> batch;
    {
        const std::lock_guard lock(m_mutex);
        batch.swap(m_queue);
        m_signalled = false;
    }
    for (auto& work : batch) {
        try {
            if (work) {
                work();
            }
        } catch (...) {
            // Window-thread work reports its own failures; one that escaped must not reach the loop.
            report_dropped_error("work posted to the window thread");
        }
        // Freed in order, each right after it ran, as a callable posted alone would be.
        work = nullptr;
    }
}

void WindowThreadExecutor::spawn(task work) {
    const std::lock_guard lock(m_pools_mutex);
    if (m_tasks) {
        m_tasks->submit(std::move(work));
    }
}

void WindowThreadExecutor::spawn_blocking(task work) {
    const std::lock_guard lock(m_pools_mutex);
    if (m_blocking) {
        m_blocking->submit(std::move(work));
    }
}

void WindowThreadExecutor::stop_posting() {
    std::deque<task> dropped;
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        dropped.swap(m_queue);
    }
    for (auto& [timer, work] : m_delayed) {
        KillTimer(m_window, timer);
        dropped.push_back(std::move(work));
    }
    m_delayed.clear();
    // Freed outside the lock, since freeing a callable may wake threads that post again.
    dropped.clear();
}

void WindowThreadExecutor::join_workers() {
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

} // namespace dorvex::runtime::win32
