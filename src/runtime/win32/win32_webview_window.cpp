#include "win32_webview_window.hpp"

#include "win32_app.hpp"

namespace dorvex::runtime::win32 {

Win32WebviewWindow::Win32WebviewWindow(Win32App& app, WindowOptions options)
    : WebviewWindow(std::move(options)), m_app(app) {
    NativeWindowHandlers handlers;
    handlers.layout = [this](const WindowLayout& layout) { on_layout(layout); };
    handlers.moved = [this] { on_moved(); };
    handlers.focus = [this] { on_focus(); };
    handlers.close = [this] { m_app.handle_close_request(*this); };
    handlers.destroying = [this] { on_destroying(); };
    // The label is copied: the window object may be gone by the time the app is done with it.
    handlers.destroyed = [&app = m_app, label = label()] { app.window_destroyed(label); };
    auto native = Win32Window::create(this->options(), std::move(handlers));
    if (native) {
        m_native = std::move(*native);
    } else {
        m_native_error = native.error();
    }
}

Win32WebviewWindow::~Win32WebviewWindow() = default;

void Win32WebviewWindow::show() {
    m_native->show(options().maximized);
}

void Win32WebviewWindow::on_layout(const WindowLayout& /*layout*/) {}
void Win32WebviewWindow::on_moved() {}
void Win32WebviewWindow::on_focus() {}
void Win32WebviewWindow::on_destroying() {}

result<> Win32WebviewWindow::unminimize_impl() {
    m_native->unminimize();
    return {};
}

result<> Win32WebviewWindow::set_focus_impl() {
    m_native->focus();
    return {};
}

result<> Win32WebviewWindow::minimize_impl() {
    m_native->minimize();
    return {};
}

result<> Win32WebviewWindow::toggle_maximize_impl() {
    m_native->toggle_maximize();
    return {};
}

bool Win32WebviewWindow::is_maximized_impl() const {
    return m_native->is_maximized();
}

result<> Win32WebviewWindow::start_dragging_impl() {
    return m_native->start_dragging();
}

} // namespace dorvex::runtime::win32
