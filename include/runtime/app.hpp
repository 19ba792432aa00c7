#pragma once

#include "base/result.hpp"
#include "runtime/asset_origin.hpp"
#include "runtime/capability.hpp"
#include "runtime/command.hpp"
#include "runtime/dialogs.hpp"
#include "runtime/executor.hpp"
#include "runtime/webview_window.hpp"
#include "runtime/window.hpp"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dorvex::runtime {

// Called in the first instance, on the window thread, when another start handed over its
// arguments (program path first) and working directory.
using SecondInstanceHandler =
    std::function<void(class App&, const std::vector<std::string>& args, const std::string& cwd)>;

// The application: windows found by label, the command bridge with its capabilities, events to one
// window's page, the executor, exit and restart. Label-based operations may be called from any
// thread: off the window thread they are carried over and waited for, so they must never be called
// by code that the window thread itself waits on. Backends implement the protected hooks.
class App {
public:
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // --- assembly (window thread, before run) ---
    void set_command_handler(CommandHandler handler) { m_command_handler = std::move(handler); }
    void set_window_event_handler(WindowEventHandler handler) { m_window_event_handler = std::move(handler); }
    void set_assets(AssetSource assets) { m_assets = std::move(assets); }
    // Runs once on the window thread when the loop has ended and the windows are gone, before run()
    // waits for the running tasks: the place to cancel what they wait on and to let go of what a new
    // start of the program needs.
    void set_loop_end_handler(std::function<void()> handler) { m_loop_end_handler = std::move(handler); }

    // Runs setup on the window thread, then the event loop until exit() or the last window is gone.
    // A failing setup ends run() with that error before any window is shown.
    [[nodiscard]] result<int> run(std::function<result<>(App&)> setup);

    // --- capabilities (any thread) ---
    [[nodiscard]] result<> add_capability(Capability capability);
    [[nodiscard]] bool admits(std::string_view label, std::string_view page_url,
                              std::string_view permission) const;

    // --- windows by label (any thread) ---
    [[nodiscard]] result<> create_window(WindowOptions options);
    [[nodiscard]] bool exists(const std::string& label);
    [[nodiscard]] result<std::string> url_of(const std::string& label);
    [[nodiscard]] result<> navigate(const std::string& label, const std::string& address);
    [[nodiscard]] result<> reload(const std::string& label);
    [[nodiscard]] result<> unminimize(const std::string& label);
    [[nodiscard]] result<> set_focus(const std::string& label);
    // Destroys the window at once, without a close request.
    [[nodiscard]] result<> destroy(const std::string& label);
    // Asks the window to close, as its close button would: the window-event handler may hold it.
    [[nodiscard]] result<> request_close(const std::string& label);
    // Sends an event to the page of one window, if that page may listen.
    [[nodiscard]] result<> emit(const std::string& label, const std::string& event,
                                const dorvex::json& payload);
    // Runs work with the window on the window thread, later; dropped when the window is gone.
    void with_window(const std::string& label, std::move_only_function<void(WebviewWindow&)> work);

    // --- dialogs ---
    // Shows a Yes/No question owned by the window (No preselected) without blocking the window
    // thread; `answered` runs on the window thread. A question that cannot be shown answers No.
    void ask_yes_no(const std::string& label, YesNoQuestion question,
                    std::move_only_function<void(YesNoAnswer)> answered);
    // Shows the save dialog owned by the window and waits for the user. Must not be called on the
    // window thread (the wait would stop the very loop that runs the dialog).
    [[nodiscard]] result<SaveDialogResult> save_dialog(const std::string& label, SaveDialogOptions options);

    // --- process (any thread) ---
    void exit(int code);
    // Ends the loop like exit(0) and marks the app for a restart. The process that ran the app
    // starts the program again once it has let go of everything a new instance needs (the
    // single-instance lock above all); the backend does not do it from inside run().
    void restart();
    [[nodiscard]] bool restart_requested() const { return m_restart_requested.load(); }
    [[nodiscard]] Executor& executor() { return *m_executor; }
    [[nodiscard]] const AssetSource& assets() const { return m_assets; }
    [[nodiscard]] const CommandHandler& command_handler() const { return m_command_handler; }
    [[nodiscard]] const WindowEventHandler& window_event_handler() const { return m_window_event_handler; }

    // Runs `work` on the window thread and waits for its value. On the window thread it runs at once.
    template <class F> auto on_window_thread(F&& work) -> result<std::invoke_result_t<F>>;

    // For backends: the window with this label, or null. Window thread only.
    [[nodiscard]] WebviewWindow* find(const std::string& label);
    // For backends: dispatches a window event to the handler (window thread).
    Decision dispatch_window_event(const WindowEvent& event);
    // For backends: registers and forgets windows (window thread).
    void adopt(std::unique_ptr<WebviewWindow> window);
    std::unique_ptr<WebviewWindow> release(const std::string& label);
    [[nodiscard]] std::size_t window_count() const { return m_windows.size(); }

protected:
    explicit App(std::unique_ptr<Executor> executor);

    virtual result<int> run_impl(std::function<result<>(App&)> setup) = 0;
    // For backends: calls the loop-end handler once (window thread), after the loop and before
    // waiting for the workers.
    void loop_ended();
    virtual result<> create_window_impl(WindowOptions options) = 0;
    virtual result<> destroy_impl(WebviewWindow& window) = 0;
    virtual result<> request_close_impl(WebviewWindow& window) = 0;
    virtual void ask_yes_no_impl(WebviewWindow* owner, YesNoQuestion question,
                                 std::move_only_function<void(YesNoAnswer)> answered) = 0;
    virtual void save_dialog_impl(WebviewWindow* owner, SaveDialogOptions options,
                                  std::move_only_function<void(SaveDialogResult)> chosen) = 0;
    virtual void exit_impl(int code) = 0;
    virtual void restart_impl() = 0;

private:
    std::unique_ptr<Executor> m_executor;
    std::atomic<bool> m_restart_requested{false};
    CommandHandler m_command_handler;
    WindowEventHandler m_window_event_handler;
    AssetSource m_assets;
    std::function<void()> m_loop_end_handler;
    mutable std::mutex m_capabilities_mutex;
    std::vector<Capability> m_capabilities;
    std::map<std::string, std::unique_ptr<WebviewWindow>, std::less<>> m_windows; // window thread only
};

} // namespace dorvex::runtime

#include "runtime/app_inl.hpp"
