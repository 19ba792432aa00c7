#pragma once

// The native part of a window of the Windows backend, and where a web view attaches to it.
//
// For the view (the WebView2 controller, or a test's stand-in):
// - hwnd() is the parent to create the view's window in (CreateCoreWebView2Controller(hwnd())).
// - view_bounds() is the rectangle the view must cover, in the window's client coordinates and
//   physical pixels; put_Bounds takes exactly that. The frameless window keeps a border of
//   resize_border() pixels uncovered while it is not maximised: the engine's child window answers
//   WM_NCHITTEST itself, so the resize edges must lie outside it.
// - The layout handler runs after every change of those bounds or of visibility: a resize, a DPI
//   change (WM_DPICHANGED, with dpi() already the new one), minimise and restore (visible false
//   while minimised: put_IsVisible(FALSE) lets the engine stop painting).
// - The moved handler runs on WM_MOVE (NotifyParentWindowPositionChanged keeps the engine's popups
//   and input method in place).
// - The focus handler runs when the window itself gets the keyboard focus (WM_SETFOCUS): the view
//   takes it over (MoveFocus(PROGRAMMATIC)).
// - The close handler runs on WM_CLOSE instead of the default destruction: the runtime's close
//   guard decides. The destroying handler runs on WM_DESTROY, while the view's window still exists
//   (the place to close the engine's controller); the destroyed handler runs once, on
//   WM_NCDESTROY, after every child window is gone, and the object may be deleted from inside it.
// Every call and every handler runs on the window thread (the thread that created the window).
//
// Sizes come in logical pixels (96 per inch) and are scaled for the monitor the window is on.

#include "base/result.hpp"
#include "runtime/window.hpp"

#include <functional>
#include <memory>
#include <string>
#include <windows.h>

namespace dorvex::runtime::win32 {

struct WindowLayout {
    RECT view_bounds{};
    UINT dpi = 96;
    bool visible = true;
};

struct NativeWindowHandlers {
    std::function<void(const WindowLayout&)> layout;
    std::function<void()> moved;
    std::function<void()> focus;
    std::function<void()> close;
    std::function<void()> destroying;
    std::function<void()> destroyed;
};

class Win32Window {
public:
    // A top-level window, hidden until show(): titled with `options.title`, its client area
    // `options.inner_size` logical pixels (the whole window when frameless) but never larger than
    // its monitor's work area, at `options.position` (logical) when given and centred on the work
    // area otherwise, coloured with `options.background` where no view covers it. `options.decorated`
    // false makes it frameless: no system frame or caption, but the resize borders, snapping,
    // maximising and the system's animations stay, as the window keeps its overlapped styles.
    [[nodiscard]] static result<std::unique_ptr<Win32Window>> create(const WindowOptions& options,
                                                                     NativeWindowHandlers handlers);
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;
    // Destroys the native window if it still exists; the destroyed handler is not called then.
    ~Win32Window();

    [[nodiscard]] HWND hwnd() const { return m_window; }
    [[nodiscard]] bool frameless() const { return m_frameless; }
    [[nodiscard]] UINT dpi() const { return m_dpi; }
    // Logical pixels to this window's physical ones.
    [[nodiscard]] int scale(int logical) const { return MulDiv(logical, static_cast<int>(m_dpi), 96); }
    // The uncovered border of the frameless window: 0 when decorated or maximised.
    [[nodiscard]] int resize_border() const;
    [[nodiscard]] WindowLayout layout() const;
    [[nodiscard]] RECT view_bounds() const { return layout().view_bounds; }

    // Shows the window for the first time, maximised when asked for, and activates it.
    void show(bool maximized);
    void minimize();
    void toggle_maximize();
    [[nodiscard]] bool is_maximized() const;
    [[nodiscard]] bool is_minimized() const;
    // Restores a minimised window; any other is left as it is.
    void unminimize();
    // Restores a minimised window, brings it to the front and gives it the keyboard focus. Another
    // process's window in front may keep the foreground, unless that process allowed it
    // (AllowSetForegroundWindow, as a second start does).
    void focus();
    // Moves the window with the pointer, as its caption would: the primary button must be down now
    // (a drag region's press). The move runs in the system's own loop, started by a posted message,
    // so this returns at once.
    [[nodiscard]] result<> start_dragging();
    // Asks the window to close, as its close button would (WM_CLOSE, posted).
    void request_close();
    // Destroys the native window now; the destroyed handler runs before this returns.
    void destroy();

    // The frame's answer to WM_NCHITTEST at `screen` (HTLEFT, HTTOPRIGHT, …, HTCLIENT), as the
    // frameless window gives it; public for tests.
    [[nodiscard]] LRESULT hit_test(POINT screen) const;

private:
    Win32Window(const WindowOptions& options, NativeWindowHandlers handlers);
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam);
    void apply_size(int logical_width, int logical_height, const std::optional<Point>& position);
    void report_layout();

    HWND m_window = nullptr;
    HBRUSH m_background = nullptr;
    bool m_frameless = false;
    UINT m_dpi = 96;
    NativeWindowHandlers m_handlers;
};

} // namespace dorvex::runtime::win32
