#pragma once

#include "base/result.hpp"
#include "runtime/window.hpp"

#include <string>

namespace dorvex::runtime {

// A native window holding one web view with the same label. Every method runs on the window thread
// only; other threads go through App, which carries the work over.
class WebviewWindow {
public:
    explicit WebviewWindow(WindowOptions options);
    virtual ~WebviewWindow() = default;
    WebviewWindow(const WebviewWindow&) = delete;
    WebviewWindow& operator=(const WebviewWindow&) = delete;

    [[nodiscard]] const std::string& label() const { return m_options.label; }
    [[nodiscard]] const WindowOptions& options() const { return m_options; }
    // The address of the page shown now, as the engine reports it.
    [[nodiscard]] std::string url() const { return url_impl(); }

    // Starts a navigation; the window's navigation handler still decides whether it happens.
    [[nodiscard]] result<> navigate(const std::string& address) { return navigate_impl(address); }
    [[nodiscard]] result<> reload() { return reload_impl(); }
    [[nodiscard]] result<> unminimize() { return unminimize_impl(); }
    [[nodiscard]] result<> set_focus() { return set_focus_impl(); }
    [[nodiscard]] result<> minimize() { return minimize_impl(); }
    [[nodiscard]] result<> toggle_maximize() { return toggle_maximize_impl(); }
    [[nodiscard]] bool is_maximized() const { return is_maximized_impl(); }
    // Moves the window with the pointer, from the last button press on the web view.
    [[nodiscard]] result<> start_dragging() { return start_dragging_impl(); }
    // Delivers an event to this page's listeners; queued until the page's bridge is ready.
    [[nodiscard]] result<> emit(const std::string& event, const dorvex::json& payload) {
        return emit_impl(event, payload);
    }

    // Per-web-view settings and failure handlers (see prepare step of the shell).
    void set_context_menus_enabled(bool enabled) { set_context_menus_enabled_impl(enabled); }
    // Returns false when the engine has no such switch (it then has no browser accelerator keys).
    bool set_accelerator_keys_enabled(bool enabled) { return set_accelerator_keys_enabled_impl(enabled); }
    void set_renderer_exit_handler(RendererExitHandler handler) { m_renderer_exit = std::move(handler); }
    void set_load_failure_handler(LoadFailureHandler handler) { m_load_failure = std::move(handler); }

    // Called by backends when the engine reports these events.
    [[nodiscard]] Decision handle_navigation(const std::string& address) const;
    // The frame rule (the window's rule when it has no frame rule of its own).
    [[nodiscard]] Decision handle_frame_navigation(const std::string& address) const;
    void handle_page_load(LoadPhase phase, const std::string& address) const;
    void handle_renderer_exit(RendererExit kind) const;
    void handle_load_failure(const LoadFailure& failure) const;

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
    WindowOptions m_options;
    RendererExitHandler m_renderer_exit;
    LoadFailureHandler m_load_failure;
};

} // namespace dorvex::runtime
