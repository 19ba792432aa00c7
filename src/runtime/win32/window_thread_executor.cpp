#include "window_thread_executor.hpp"

#include "runtime/dropped_error.hpp"

#include <algorithm>
#include <utility>

namespace dorvex::runtime::win32 {
namespace {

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

WindowThreadExecutor::WindowThreadExecutor() : m_window_thread(std::this_thread::get_id()) {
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
        if (auto* self = reinterpret_cast<WindowThreadExecutor*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            if (message == WM_TIMER) {
                self->run_timer(wparam);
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

void WindowThreadExecutor::post_after(std::chrono::milliseconds delay, task work) {
    post([this, delay, work = std::move(work)]() mutable {
        const UINT_PTR id = ++m_next_timer;
        const auto milliseconds =
            static_cast<UINT>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0));
        if (SetTimer(m_window, id, milliseconds, nullptr) != 0) {
            m_timers.emplace(id, std::move(work));
        }
        // Without a timer the work is destroyed here, as work posted too late would be.
    });
}

void WindowThreadExecutor::run_timer(UINT_PTR id) {
    KillTimer(m_window, id);
    const auto found = m_timers.find(id);
    if (found == m_timers.end()) {
        return;
    }
    task work = std::move(found->second);
    m_timers.erase(found);
    try {
        if (work) {
            work();
        }
    } catch (...) {
        report_dropped_error("delayed work on the window thread");
    }
}

void WindowThreadExecutor::stop_posting() {
    std::deque<task> dropped;
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        dropped.swap(m_queue);
    }
    std::map<UINT_PTR, task> waiting;
    if (on_window_thread()) {
        waiting.swap(m_timers);
        for (const auto& timer : waiting) {
            KillTimer(m_window, timer.first);
        }
    }
    // Freed outside the lock, since freeing a callable may wake threads that post again.
    dropped.clear();
    waiting.clear();
}

} // namespace dorvex::runtime::win32
