#include "win32_app.hpp"

#include "runtime/win32/native_dialogs.hpp"

#include <objbase.h>
#include <utility>

namespace dorvex::runtime::win32 {
namespace {

// The answer to a question, given exactly once on the window thread: No when the question could not
// be asked (its task was dropped before it ran).
class AnswerOnce {
public:
    AnswerOnce(Executor& executor, std::move_only_function<void(YesNoAnswer)> answered)
        : m_executor(&executor), m_answered(std::move(answered)) {}
    AnswerOnce(AnswerOnce&& other) noexcept
        : m_executor(other.m_executor), m_answered(std::exchange(other.m_answered, nullptr)) {}
    AnswerOnce& operator=(AnswerOnce&&) = delete;
    AnswerOnce(const AnswerOnce&) = delete;
    AnswerOnce& operator=(const AnswerOnce&) = delete;
    ~AnswerOnce() { give(YesNoAnswer::no); }

    void give(YesNoAnswer answer) {
        if (!m_answered) {
            return;
        }
        m_executor->post(
            [answered = std::exchange(m_answered, nullptr), answer]() mutable { answered(answer); });
    }

private:
    Executor* m_executor;
    std::move_only_function<void(YesNoAnswer)> m_answered;
};

HWND owner_of(WebviewWindow* owner) {
    return owner != nullptr ? static_cast<Win32WebviewWindow*>(owner)->hwnd() : nullptr;
}

} // namespace

result<WindowThread> WindowThread::enter() {
    // The manifest of the program sets the same; tests and tools without one get it here. A process
    // whose awareness is already set keeps it (the call then fails, harmlessly).
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (hr == RPC_E_CHANGED_MODE) {
        return fail(errc::unsupported, "the window thread is in the multithreaded COM apartment");
    }
    if (FAILED(hr)) {
        return fail(errc::unknown, "COM cannot start on the window thread");
    }
    return WindowThread(true);
}

WindowThread::~WindowThread() {
    if (m_entered) {
        CoUninitialize();
    }
}

Win32App::Win32App(WindowThread thread)
    : App(std::make_unique<WindowThreadExecutor>()), m_thread(std::move(thread)) {}

Win32App::~Win32App() {
    window_executor().stop_posting();
    window_executor().join_workers();
    // Windows left over (an app that never ran its loop) go before the apartment they live in.
    destroy_all_windows();
}

result<int> Win32App::run_impl(std::function<result<>(App&)> setup) {
    if (!executor().on_window_thread()) {
        return fail(errc::refused, "the app must run on the thread that built it");
    }
    if (!window_executor().is_live()) {
        return fail(errc::unknown, "the window thread has no message window");
    }
    if (setup) {
        result<> done;
        try {
            done = setup(*this);
        } catch (...) {
            done = fail(errc::unknown, "the setup hook failed");
        }
        if (!done) {
            // No window is shown when start-up fails: whatever setup built goes again.
            window_executor().stop_posting();
            destroy_all_windows();
            return std::unexpected(done.error());
        }
    }
    if (!m_quit_requested && window_count() > 0) {
        m_in_loop = true;
        // The loop ends on the flag, checked after every message: a WM_QUIT left in the queue would
        // end the first message box shown after the loop (a start-up failure, say) at once.
        MSG message{};
        while (!m_quit_requested && GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        m_in_loop = false;
    }
    window_executor().stop_posting();
    // Windows still open when the loop ends (those a page opened, after their opener went) close now.
    destroy_all_windows();
    loop_ended();
    window_executor().join_workers();
    return m_exit_code;
}

void Win32App::quit_loop() {
    m_quit_requested = true;
    // Wakes GetMessageW, so that the flag is seen even when nothing else arrives.
    if (m_in_loop) {
        PostMessageW(nullptr, WM_NULL, 0, 0);
    }
}

void Win32App::exit_impl(int code) {
    if (!m_quit_requested) {
        m_exit_code = code;
    }
    quit_loop();
}

void Win32App::restart_impl() {
    exit_impl(0);
}

result<std::unique_ptr<WebviewWindow>> Win32App::create_window_impl(WindowOptions options) {
    auto window = make_window(std::move(options));
    if (!window) {
        return std::unexpected(window.error());
    }
    if (!(*window)->native_ready()) {
        return std::unexpected((*window)->native_error());
    }
    return std::unique_ptr<WebviewWindow>(std::move(*window));
}

void Win32App::show_impl(WebviewWindow& window) {
    static_cast<Win32WebviewWindow&>(window).show();
}

result<> Win32App::destroy_impl(WebviewWindow& window) {
    // WM_NCDESTROY tells window_destroyed(), before DestroyWindow returns.
    static_cast<Win32WebviewWindow&>(window).native().destroy();
    return {};
}

void Win32App::window_destroyed(const std::string& label) {
    auto owned = window_gone(label);
    if (!owned) {
        return;
    }
    // Dropped after the handler that reported it has returned (or now, once posting has stopped:
    // the loop is over and only the teardown destroys windows).
    executor().post([owned = std::move(owned)]() mutable { owned.reset(); });
    if (window_count() == 0) {
        quit_loop();
    }
}

void Win32App::ask_yes_no_impl(WebviewWindow* owner, YesNoQuestion question,
                               std::move_only_function<void(YesNoAnswer)> answered) {
    // The box runs its own loop on a thread of its own; the window thread keeps running meanwhile,
    // and the owner stays disabled until the box is answered.
    executor().spawn_blocking([owner = owner_of(owner), question = std::move(question),
                               answer = AnswerOnce(executor(), std::move(answered))]() mutable {
        answer.give(runtime::win32::ask_yes_no(owner, question));
    });
}

void Win32App::save_dialog_impl(WebviewWindow* owner, SaveDialogOptions options,
                                std::move_only_function<void(SaveDialogResult)> chosen) {
    // A dropped task breaks the caller's promise, which then reports the dialog as not shown.
    executor().spawn_blocking(
        [owner = owner_of(owner), options = std::move(options), chosen = std::move(chosen)]() mutable {
            chosen(ask_save_path(owner, options));
        });
}

} // namespace dorvex::runtime::win32
