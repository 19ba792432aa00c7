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
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dorvex::runtime {

// Called in the first instance, on the window thread, when another start handed over its
// arguments (program path first) and working directory.
using SecondInstanceHandler =
    std::function<void(class App&, const std::vector<std::string>& args, const std::string& cwd)>;

// What the product tells the runtime about itself. The runtime knows no product of its own: no
// window labels, colours or page error codes.
struct AppOptions {
    // The rejection a page gets when its call failed inside the runtime or was dropped unanswered.
    dorvex::json internal_error = "internal error";
};

// The application: windows found by label, the command bridge with its capabilities, events to one
// window's page, the executor, exit and restart. Label-based operations may be called from any
// thread: off the window thread they are carried over and waited for, so they must never be called
// by code that the window thread itself waits on. Backends implement the protected hooks.
//
// The contract every backend keeps (the GTK one and the testing one alike):
// - Page messages reach handle_page_message() on the window thread with the origin of the calling
//   frame and whether it is the top frame, both as the engine attests them; nothing the page's own
//   script controls may decide either. A message whose sender cannot be attested to one window of
//   this app is refused before it reaches the bridge.
// - Every call gets exactly one answer, carried back to the document that made it, as
//   answer_envelope() writes it; events are delivered only to the document they were sent to (see
//   WebviewWindow).
// - A window exists under its label from create_window() on, before its view is ready; operations
//   on it queue until then (WebviewWindow::view_ready).
// - The window lifecycle is the runtime's, not the backend's: a close asked for by the user, the
//   page or the shell goes through request_close() and the window-event handler, and only an
//   allowed close destroys the window; a destroyed window is forgotten and reported once
//   (window_gone()); when the loop ends, every window still open is destroyed, newest first.
// - The local asset origin is served in exactly the one form that asset_origin.hpp names, from the
//   app's asset source, and no web page outside that origin may load, fetch or frame it.
class App {
public:
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // --- assembly (window thread, before run) ---
    void set_command_handler(CommandHandler handler) { m_command_handler = std::move(handler); }
    void set_window_event_handler(WindowEventHandler handler) { m_window_event_handler = std::move(handler); }
    void set_assets(AssetSource assets) { m_assets = std::move(assets); }
    void set_app_options(AppOptions options) { m_app_options = std::move(options); }
    [[nodiscard]] const AppOptions& app_options() const { return m_app_options; }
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
    // Creates the window, runs its creation hook and starts its first page (through the window's
    // own navigation rule). The window exists from now on even when its view is built later.
    [[nodiscard]] result<> create_window(WindowOptions options);
    [[nodiscard]] bool exists(const std::string& label);
    [[nodiscard]] result<std::string> url_of(const std::string& label);
    [[nodiscard]] result<> navigate(const std::string& label, const std::string& address);
    // Navigates and waits at most `patience` for how the navigation ends (WebviewWindow::navigate
    // with a watch). Must not be called on the window thread, whose loop the wait would stop. Fails
    // with errc::timeout when the navigation has not ended by then; it may still end either way.
    [[nodiscard]] result<NavigationOutcome> navigate_and_wait(const std::string& label,
                                                              const std::string& address,
                                                              std::chrono::milliseconds patience);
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
    // The same once engine_settle_delay has passed: for backends that must let the engine finish
    // its own work around a signal before acting on what the signal reported.
    void with_window_after_settling(const std::string& label,
                                    std::move_only_function<void(WebviewWindow&)> work);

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
    [[nodiscard]] std::size_t window_count() const { return m_windows.size(); }

    // For backends (window thread): registers a window built for create_window() or for a page's
    // new-window request under its label and runs its creation hook (a throwing hook leaves the
    // window standing).
    WebviewWindow& adopt_and_prepare(std::unique_ptr<WebviewWindow> window);
    // For backends (window thread): asks the opener's new-window handler about a page's request.
    // Nothing when the handler refuses, fails, or names a label that is taken; the options returned
    // have no first page of their own, as the engine loads the requested one.
    [[nodiscard]] std::optional<WindowOptions> accept_new_window(const WebviewWindow& opener,
                                                                 const NewWindowRequest& request);
    // For backends (window thread): the user or the page asked to close the window. The
    // window-event handler decides; an allowed close destroys the window.
    void handle_close_request(WebviewWindow& window);
    // For backends (window thread): the window's native part is gone. Forgets the window, tells the
    // window-event handler and hands the object back for the backend to drop when it is safe to.
    std::unique_ptr<WebviewWindow> window_gone(const std::string& label);
    // For backends (window thread): destroys every window still open, the newest first, so that
    // windows a page opened go before their opener.
    void destroy_all_windows();

protected:
    explicit App(std::unique_ptr<Executor> executor);

    virtual result<int> run_impl(std::function<result<>(App&)> setup) = 0;
    // For backends: calls the loop-end handler once (window thread), after the loop and before
    // waiting for the workers.
    void loop_ended();
    // Builds the window object; its view may follow later. The runtime adopts it, runs its creation
    // hook, shows it (show_impl) and then starts its first page.
    virtual result<std::unique_ptr<WebviewWindow>> create_window_impl(WindowOptions options) = 0;
    virtual void show_impl(WebviewWindow& window) = 0;
    // Tears the native window down; the backend then reports it with window_gone().
    virtual result<> destroy_impl(WebviewWindow& window) = 0;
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
    AppOptions m_app_options;
    std::function<void()> m_loop_end_handler;
    mutable std::mutex m_capabilities_mutex;
    std::vector<Capability> m_capabilities;
    std::map<std::string, std::unique_ptr<WebviewWindow>, std::less<>> m_windows; // window thread only
    std::vector<std::string> m_creation_order;                                    // window thread only
};

} // namespace dorvex::runtime

#include "runtime/app_inl.hpp"
