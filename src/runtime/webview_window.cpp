#include "runtime/webview_window.hpp"

#include "runtime/dropped_error.hpp"

#include <utility>

namespace dorvex::runtime {

WebviewWindow::WebviewWindow(WindowOptions options) : m_options(std::move(options)) {}

WebviewWindow::~WebviewWindow() {
    settle(NavigationOutcome::lost);
}

void WebviewWindow::settle(NavigationOutcome outcome) {
    auto watch = std::exchange(m_watch, nullptr);
    if (!watch) {
        return;
    }
    try {
        watch(outcome);
    } catch (...) {
        report_dropped_error("the navigation watch");
    }
}

void WebviewWindow::navigation_lost() {
    settle(NavigationOutcome::lost);
}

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
    return navigate(address, nullptr);
}

result<> WebviewWindow::navigate(const std::string& address, NavigationWatch settled) {
    settle(NavigationOutcome::lost);
    m_watch = std::move(settled);
    auto started = when_ready([this, address] { return navigate_impl(address); });
    if (!started) {
        settle(NavigationOutcome::lost);
    }
    return started;
}
result<> WebviewWindow::reload() {
    // The reloaded page is not the document the watched navigation was waiting for.
    settle(NavigationOutcome::lost);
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
        // A rule that cannot decide does not let anything through.
        report_dropped_error("the navigation rule");
        return Decision::block;
    }
}

Decision WebviewWindow::handle_frame_navigation(const std::string& address) const {
    if (!m_options.on_frame_navigation) {
        return handle_navigation(address);
    }
    try {
        return m_options.on_frame_navigation(address);
    } catch (...) {
        report_dropped_error("the frame navigation rule");
        return Decision::block;
    }
}

void WebviewWindow::handle_page_load(LoadPhase phase, const std::string& address) {
    if (phase == LoadPhase::committed) {
        settle(NavigationOutcome::committed);
    }
    if (m_options.on_page_load) {
        try {
            m_options.on_page_load(phase, address);
        } catch (...) {
            report_dropped_error("the page-load hook");
        }
    }
}

void WebviewWindow::handle_renderer_exit(RendererExit kind) const {
    if (m_renderer_exit) {
        try {
            m_renderer_exit(kind);
        } catch (...) {
            report_dropped_error("the renderer-exit hook");
        }
    }
}

void WebviewWindow::handle_load_failure(const LoadFailure& failure) {
    // A failure after the commit (an error status the engine shows as a page) finds nothing to
    // settle: the navigation has already ended in a document.
    settle(NavigationOutcome::lost);
    if (m_load_failure) {
        try {
            m_load_failure(failure);
        } catch (...) {
            report_dropped_error("the load-failure hook");
        }
    }
}

} // namespace dorvex::runtime
