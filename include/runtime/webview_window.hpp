#pragma once

#include "base/result.hpp"
#include "runtime/window.hpp"

#include <functional>
#include <string>
#include <vector>

namespace dorvex::runtime {

// A native window holding one web view with the same label. Every method runs on the window thread
// only; other threads go through App, which carries the work over.
//
// What every backend guarantees for a window:
// - The window exists, under its label, as soon as it is created; its web view may become ready
//   later (an engine may build views asynchronously). Until the backend calls view_ready(), the
//   operations below are accepted and queued, and they run in the order they were asked for once
//   the view is there. Their later failures are dropped, as those of any fire-and-forget window
//   operation.
// - emit() reaches only the document that is shown when the event is sent (or, before the first
//   document, that first one); a document that goes before its bridge is ready loses its events
//   rather than handing them to the next page.
//   A backend keeps this with a DocumentEvents (document_events.hpp), telling it what the engine
//   reports about navigations and documents.
// - The handle_* calls are made on the window thread, never from inside a call the shell made on
//   this window, and a throwing handler never unwinds into the engine.
class WebviewWindow {
public:
    explicit WebviewWindow(WindowOptions options);
    // A navigation still watched when the window goes is told it was lost.
    virtual ~WebviewWindow();
    WebviewWindow(const WebviewWindow&) = delete;
    WebviewWindow& operator=(const WebviewWindow&) = delete;

    [[nodiscard]] const std::string& label() const { return m_options.label; }
    [[nodiscard]] const WindowOptions& options() const { return m_options; }
    // The address of the page shown now, as the engine reports it; empty while the view is not ready.
    [[nodiscard]] std::string url() const { return m_view_ready ? url_impl() : std::string(); }
    // Whether the web view exists yet; operations asked for before then are queued.
    [[nodiscard]] bool is_view_ready() const { return m_view_ready; }

    // Starts a navigation; the window's navigation handler still decides whether it happens. A
    // navigation still watched (below) counts as lost from now on.
    [[nodiscard]] result<> navigate(const std::string& address);
    // The same, and `settled` is told once how it ended: committed when the window's next document
    // commits, lost when the backend reports the navigation gone without one (navigation_lost(), a
    // load failure), when another navigation of the shell replaces it, or when the window goes.
    [[nodiscard]] result<> navigate(const std::string& address, NavigationWatch settled);
    // Whether a navigation of the shell is being watched and has not ended yet.
    [[nodiscard]] bool is_navigation_watched() const { return static_cast<bool>(m_watch); }
    // Like a new navigation, a reload ends a watched one as lost.
    [[nodiscard]] result<> reload();
    [[nodiscard]] result<> unminimize();
    [[nodiscard]] result<> set_focus();
    [[nodiscard]] result<> minimize();
    [[nodiscard]] result<> toggle_maximize();
    // Before the view is ready: whether the window was asked to open maximised.
    [[nodiscard]] bool is_maximized() const {
        return m_view_ready ? is_maximized_impl() : m_options.maximized;
    }
    // Moves the window with the pointer, from the last button press on the web view.
    [[nodiscard]] result<> start_dragging();
    // Delivers an event to this page's listeners; queued until the page's bridge is ready.
    [[nodiscard]] result<> emit(const std::string& event, const dorvex::json& payload);

    // Per-web-view settings and failure handlers (see prepare step of the shell). A new view shows
    // the engine's context menus until they are turned off.
    void set_context_menus_enabled(bool enabled);
    // Returns false when the engine has no such switch (it then has no browser accelerator keys).
    // Before the view is ready the switch is queued and counts as present.
    bool set_accelerator_keys_enabled(bool enabled);
    void set_renderer_exit_handler(RendererExitHandler handler) { m_renderer_exit = std::move(handler); }
    void set_load_failure_handler(LoadFailureHandler handler) { m_load_failure = std::move(handler); }

    // Called by backends when the engine reports these events.
    [[nodiscard]] Decision handle_navigation(const std::string& address) const;
    // The frame rule (the window's rule when it has no frame rule of its own).
    [[nodiscard]] Decision handle_frame_navigation(const std::string& address) const;
    void handle_page_load(LoadPhase phase, const std::string& address);
    void handle_renderer_exit(RendererExit kind) const;
    void handle_load_failure(const LoadFailure& failure);
    // Called by backends when the navigation the shell asked for last ended without a document and
    // without a load failure to report: refused by the engine's decision, or given up after the
    // backend's own retry. Nothing happens when no navigation is watched.
    void navigation_lost();

    // Called by backends once the web view exists: runs the operations queued until now, in order.
    // Windows whose view is built with them call it before they are adopted.
    void view_ready();

protected:
    virtual std::string url_impl() const = 0;
    virtual result<> navigate_impl(const std::string& address) = 0;
    virtual result<> reload_impl() = 0;
    virtual result<> unminimize_impl() = 0;
    virtual result<> set_focus_impl() = 0;
    virtual result<> minimize_impl() = 0;
    virtual result<> toggle_maximize_impl() = 0;
    virtual bool is_maximized_impl() const = 0;
    virtual result<> start_dragging_impl() = 0;
    virtual result<> emit_impl(const std::string& event, const dorvex::json& payload) = 0;
    virtual void set_context_menus_enabled_impl(bool enabled) = 0;
    virtual bool set_accelerator_keys_enabled_impl(bool enabled) = 0;

private:
    // Runs `operation` now when the view is ready, else queues it and reports success.
    result<> when_ready(std::move_only_function<result<>()> operation);

    void settle(NavigationOutcome outcome);

    WindowOptions m_options;
    NavigationWatch m_watch;
    RendererExitHandler m_renderer_exit;
    LoadFailureHandler m_load_failure;
    bool m_view_ready = false;
    std::vector<std::move_only_function<result<>()>> m_until_ready;
};

} // namespace dorvex::runtime
