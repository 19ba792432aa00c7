/*
 * Stands between the shell and an engine's window, in both directions. Operations go through
 * `when_ready`: until the view exists they are stored in `m_until_ready`, and `view_ready` then
 * runs them in the order they were asked for. In the other direction the `handle_` methods pass
 * engine events to the handlers and let no exception out; for a navigation an exception means
 * block, elsewhere it is dropped.
 */
#include "runtime/webview_window.hpp"

#include <utility>

namespace dorvex::runtime {

WebviewWindow::WebviewWindow(WindowOptions options) : m_options(std::move(options)) {}

// Before the view is ready, success only means that the operation was queued. An error it returns
// later is discarded by `view_ready`.
result<> WebviewWindow::when_ready(std::move_only_function<result<>()> operation) {
    if (m_view_ready) {
        return operation();
    }
    m_until_ready.push_back(std::move(operation));
    return {};
}

void WebviewWindow::view_ready() {
    if (m_view_ready) {
        return;
    }
    // Set before the queue runs, so an operation that calls another one of this window executes it
    // directly instead of queueing it.
    m_view_ready = true;
    // An operation run now may queue nothing more (the view is ready), so one pass empties the queue.
    auto queued = std::exchange(m_until_ready, {});
    for (auto& operation : queued) {
        (void)operation();
    }
}

result<> WebviewWindow::navigate(const std::string& address) {
    // The address is captured by value because the operation may run long after the caller's
    // string is gone.
    return when_ready([this, address] { return navigate_impl(address); });
}
result<> WebviewWindow::reload() {
    return when_ready([this] { return reload_impl(); });
}
result<> WebviewWindow::unminimize() {
    return when_ready([this] { return unminimize_impl(); });
}
result<> WebviewWindow::set_focus() {
    return when_ready([this] { return set_focus_impl(); });
}
result<> WebviewWindow::minimize() {
    return when_ready([this] { return minimize_impl(); });
}
result<> WebviewWindow::toggle_maximize() {
    return when_ready([this] { return toggle_maximize_impl(); });
}
result<> WebviewWindow::start_dragging() {
    return when_ready([this] { return start_dragging_impl(); });
}
result<> WebviewWindow::emit(const std::string& event, const dorvex::json& payload) {
    return when_ready([this, event, payload] { return emit_impl(event, payload); });
}

void WebviewWindow::set_context_menus_enabled(bool enabled) {
    (void)when_ready([this, enabled] {
        set_context_menus_enabled_impl(enabled);
        return result<>{};
    });
}

// This bypasses `when_ready`, which cannot carry a bool. Before the view is ready, true only means
// accepted, and the engine's later reply is dropped.
bool WebviewWindow::set_accelerator_keys_enabled(bool enabled) {
    if (m_view_ready) {
        return set_accelerator_keys_enabled_impl(enabled);
    }
    m_until_ready.emplace_back([this, enabled] {
        (void)set_accelerator_keys_enabled_impl(enabled);
        return result<>{};
    });
    return true;
}

Decision WebviewWindow::handle_navigation(const std::string& address) const {
    if (!m_options.on_navigation) {
        return Decision::allow;
    }
    try {
        return m_options.on_navigation(address);
    } catch (...) {
        return Decision::block; // a rule that cannot decide does not let anything through
    }
}

// A frame without a rule of its own falls under the window's navigation rule, so a blocked address
// stays blocked inside frames. A frame rule, when set, decides alone.
Decision WebviewWindow::handle_frame_navigation(const std::string& address) const {
    if (!m_options.on_frame_navigation) {
        return handle_navigation(address);
    }
    try {
        return m_options.on_frame_navigation(address);
    } catch (...) {
        return Decision::block;
    }
}

void WebviewWindow::handle_page_load(LoadPhase phase, const std::string& address) const {
    if (m_options.on_page_load) {
        try {
            m_options.on_page_load(phase, address);
        } catch (...) {
        }
    }
}

// Without a handler the exit goes unnoticed here; nothing is reloaded by default.
void WebviewWindow::handle_renderer_exit(RendererExit kind) const {
    if (m_renderer_exit) {
        try {
            m_renderer_exit(kind);
        } catch (...) {
        }
    }
}

void WebviewWindow::handle_load_failure(const LoadFailure& failure) const {
    if (m_load_failure) {
        try {
            m_load_failure(failure);
        } catch (...) {
        }
    }
}

} // namespace dorvex::runtime
