#pragma once

// A window of the Windows backend: the native window (win32_window.hpp) under the runtime's
// WebviewWindow, with the window's own operations done here. The web view is the subclass's: it
// implements the view's operations (url_impl, navigate_impl, reload_impl, emit_impl and the two
// settings), attaches its view to native().hwnd() and follows the layout (on_layout, on_moved,
// on_focus). It calls view_ready() once its view can take the queued operations.
//
// What this class does for every subclass:
// - WM_CLOSE goes to the runtime's close guard (App::handle_close_request); only an allowed close
//   destroys the window.
// - The window's destruction is reported to the app, which forgets the window; the object itself is
//   dropped later on the window thread, never inside a handler of its own.
// - minimize, toggle_maximize, unminimize, set_focus and start_dragging act on the native window.

#include "runtime/webview_window.hpp"
#include "win32_window.hpp"

#include <memory>

namespace dorvex::runtime::win32 {

class Win32App;

class Win32WebviewWindow : public WebviewWindow {
public:
    // Builds the native window (hidden); native_ready() tells whether that worked.
    Win32WebviewWindow(Win32App& app, WindowOptions options);
    Win32WebviewWindow(const Win32WebviewWindow&) = delete;
    Win32WebviewWindow& operator=(const Win32WebviewWindow&) = delete;
    ~Win32WebviewWindow() override;

    [[nodiscard]] bool native_ready() const { return m_native != nullptr; }
    // Why the native window could not be built (when native_ready() is false).
    [[nodiscard]] const error& native_error() const { return m_native_error; }
    [[nodiscard]] Win32Window& native() const { return *m_native; }
    [[nodiscard]] HWND hwnd() const { return m_native != nullptr ? m_native->hwnd() : nullptr; }
    [[nodiscard]] Win32App& app() const { return m_app; }
    // Shows the window for the first time (maximised when its options ask for it).
    void show();

protected:
    // The view follows the window (window thread). The defaults do nothing.
    virtual void on_layout(const WindowLayout& layout);
    virtual void on_moved();
    virtual void on_focus();
    // The native window is being destroyed; the view's window still exists.
    virtual void on_destroying();

    result<> unminimize_impl() override;
    result<> set_focus_impl() override;
    result<> minimize_impl() override;
    result<> toggle_maximize_impl() override;
    bool is_maximized_impl() const override;
    result<> start_dragging_impl() override;

private:
    Win32App& m_app;
    std::unique_ptr<Win32Window> m_native;
    error m_native_error;
};

} // namespace dorvex::runtime::win32
