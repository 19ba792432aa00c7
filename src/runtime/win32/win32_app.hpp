#pragma once

// The Windows backend's app: the window thread as a single-threaded COM apartment with a real
// message loop, the executor on a message-only window (window_thread_executor.hpp), windows by label
// (win32_webview_window.hpp) and the two native dialogs.
//
// For the engine's backend: derive from Win32App and implement make_window() with a subclass of
// Win32WebviewWindow that holds the view. Build the app on the thread that will run the loop, after
// enter_window_thread() succeeded there; everything the engine does asynchronously then arrives on
// that thread through the loop that run() runs.

#include "base/result.hpp"
#include "runtime/app.hpp"
#include "win32_webview_window.hpp"
#include "window_thread_executor.hpp"

#include <memory>

namespace dorvex::runtime::win32 {

// The calling thread as the window thread, for as long as the object lives: per-monitor DPI
// awareness (v2) for the process unless its manifest already set it, and COM as a single-threaded
// apartment (left again at destruction, if this object entered it).
class WindowThread {
public:
    // Fails when the thread is already in the multithreaded apartment: the engine's objects, the
    // dialogs and the window loop need a single-threaded one.
    [[nodiscard]] static result<WindowThread> enter();
    WindowThread(WindowThread&& other) noexcept : m_entered(other.m_entered) { other.m_entered = false; }
    WindowThread& operator=(WindowThread&&) = delete;
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;
    ~WindowThread();

private:
    explicit WindowThread(bool entered) : m_entered(entered) {}
    bool m_entered = false;
};

class Win32App : public App {
public:
    Win32App(const Win32App&) = delete;
    Win32App& operator=(const Win32App&) = delete;
    ~Win32App() override;

    [[nodiscard]] WindowThreadExecutor& window_executor() {
        return static_cast<WindowThreadExecutor&>(executor());
    }
    // From a window's destroyed handler (window thread): the window is forgotten, its object dropped
    // once the handler has returned, and the loop ends with the last window.
    void window_destroyed(const std::string& label);
    // Whether the loop runs now (tests).
    [[nodiscard]] bool in_loop() const { return m_in_loop; }

protected:
    // `thread` is the window thread entered on the calling thread; the app keeps it.
    explicit Win32App(WindowThread thread);

    // The window for create_window(), with its view (or the view on its way). Window thread.
    virtual result<std::unique_ptr<Win32WebviewWindow>> make_window(WindowOptions options) = 0;

    result<int> run_impl(std::function<result<>(App&)> setup) final;
    result<std::unique_ptr<WebviewWindow>> create_window_impl(WindowOptions options) final;
    void show_impl(WebviewWindow& window) final;
    result<> destroy_impl(WebviewWindow& window) final;
    void ask_yes_no_impl(WebviewWindow* owner, YesNoQuestion question,
                         std::move_only_function<void(YesNoAnswer)> answered) final;
    void save_dialog_impl(WebviewWindow* owner, SaveDialogOptions options,
                          std::move_only_function<void(SaveDialogResult)> chosen) final;
    void exit_impl(int code) final;
    void restart_impl() final;

private:
    void quit_loop();

    WindowThread m_thread;
    bool m_in_loop = false;
    bool m_quit_requested = false;
    int m_exit_code = 0;
};

} // namespace dorvex::runtime::win32
