#include "runtime/webview_window.hpp"

namespace dorvex::runtime {

WebviewWindow::WebviewWindow(WindowOptions options) : m_options(std::move(options)) {}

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
