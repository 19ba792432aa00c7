#include "win32_executor.hpp"

#include "runtime/dropped_error.hpp"

namespace dorvex::runtime::win32 {
namespace {

// Work a page's calls can queue beyond the threads that run it; more is refused (the call's answer
// is then the generic error), so that no page can make the queues grow without end.
constexpr std::size_t max_queued_tasks = 256;
constexpr UINT run_queued_message = WM_APP + 1;
constexpr wchar_t window_class[] = L"DorvexExecutor";

LRESULT CALLBACK executor_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == run_queued_message) {
        if (auto* executor = reinterpret_cast<Win32Executor*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            executor->run_queued();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void register_class() {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = executor_procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = window_class;
    RegisterClassExW(&type); // a second registration fails harmlessly
}

} // namespace

Win32Executor::Win32Executor()
    : m_window_thread(std::this_thread::get_id()),
      m_tasks(std::make_unique<WorkerPool>(2, 16, max_queued_tasks)),
      m_blocking(std::make_unique<WorkerPool>(1, 64, max_queued_tasks)) {
    register_class();
    m_window = CreateWindowExW(0, window_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (m_window != nullptr) {
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
}

Win32Executor::~Win32Executor() {
    stop_posting();
    join_workers();
    if (m_window != nullptr) {
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
}

void Win32Executor::post(task work) {
    const std::lock_guard lock(m_mutex);
    if (m_stopped || m_window == nullptr) {
        return; // the callable is destroyed here, which breaks any promise it carries
    }
    m_queue.push_back(std::move(work));
    // One message stands for everything queued until it runs.
    if (!m_signalled && PostMessageW(m_window, run_queued_message, 0, 0) != FALSE) {
        m_signalled = true;
    }
}

void Win32Executor::run_queued() {
    std::deque<task> batch;
    {
        const std::lock_guard lock(m_mutex);
        m_signalled = false;
        batch.swap(m_queue);
    }
    for (auto& work : batch) {
        try {
            if (work) {
                work();
            }
        } catch (...) {
            report_dropped_error("work posted to the window thread");
        }
    }
}

void Win32Executor::spawn(task work) {
    const std::lock_guard lock(m_pools_mutex);
    if (m_tasks) {
        m_tasks->submit(std::move(work));
    }
}

void Win32Executor::spawn_blocking(task work) {
    const std::lock_guard lock(m_pools_mutex);
    if (m_blocking) {
        m_blocking->submit(std::move(work));
    }
}

void Win32Executor::stop_posting() {
    std::deque<task> dropped;
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        dropped.swap(m_queue);
    }
    // Freed outside the lock, since freeing a callable may wake threads that post again.
    dropped.clear();
}

void Win32Executor::join_workers() {
    std::unique_ptr<WorkerPool> tasks;
    std::unique_ptr<WorkerPool> blocking;
    {
        const std::lock_guard lock(m_pools_mutex);
        tasks = std::move(m_tasks);
        blocking = std::move(m_blocking);
    }
    tasks.reset();
    blocking.reset();
}

} // namespace dorvex::runtime::win32
