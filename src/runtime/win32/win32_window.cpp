#include "win32_window.hpp"

#include "runtime/dropped_error.hpp"
#include "win32_text.hpp"

#include <algorithm>
#include <windowsx.h>

namespace dorvex::runtime::win32 {
namespace {

constexpr const wchar_t* class_name = L"DorvexWindow";
constexpr DWORD window_style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// The frameless window's resize band, in logical pixels: the system's own resize area beside a
// frame is about as wide.
constexpr int resize_border_logical = 6;
// The program's icon, when the program has one (its resource script gives it this number).
constexpr int icon_resource = 1;

ATOM register_class(WNDPROC procedure) {
    static const ATOM atom = [procedure] {
        WNDCLASSEXW type{};
        type.cbSize = sizeof(type);
        type.lpfnWndProc = procedure;
        type.hInstance = GetModuleHandleW(nullptr);
        type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        type.hIcon = LoadIconW(type.hInstance, MAKEINTRESOURCEW(icon_resource));
        type.lpszClassName = class_name;
        return RegisterClassExW(&type);
    }();
    return atom;
}

bool contains(const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// Runs a handler of the window; nothing it throws may reach the system's dispatch.
void guarded(const char* where, const std::function<void()>& handler) {
    if (!handler) {
        return;
    }
    try {
        handler();
    } catch (...) {
        report_dropped_error(where);
    }
}

} // namespace

Win32Window::Win32Window(const WindowOptions& options, NativeWindowHandlers handlers)
    : m_frameless(!options.decorated), m_handlers(std::move(handlers)) {
    m_background = CreateSolidBrush(RGB(options.background.r, options.background.g, options.background.b));
}

result<std::unique_ptr<Win32Window>> Win32Window::create(const WindowOptions& options,
                                                         NativeWindowHandlers handlers) {
    if (register_class(&Win32Window::window_procedure) == 0) {
        return std::unexpected(platform::win32::last_error(errc::io, "cannot register the window class"));
    }
    const std::wstring title = platform::win32::widen_lossy(options.title);
    std::unique_ptr<Win32Window> window(new Win32Window(options, std::move(handlers)));
    // WM_NCCREATE ties the native window to the object (window_procedure).
    HWND created = CreateWindowExW(0, class_name, title.c_str(), window_style, CW_USEDEFAULT, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr),
                                   window.get());
    if (created == nullptr) {
        return std::unexpected(platform::win32::last_error(errc::io, "cannot create the window"));
    }
    window->m_dpi = GetDpiForWindow(created);
    if (window->m_dpi == 0) {
        window->m_dpi = 96;
    }
    window->apply_size(options.inner_size.width, options.inner_size.height, options.position);
    if (window->m_frameless) {
        // The frame goes: the client area becomes the whole window (WM_NCCALCSIZE).
        SetWindowPos(created, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return window;
}

Win32Window::~Win32Window() {
    if (m_window != nullptr) {
        // The object goes first: the messages of the destruction find no handlers.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
    if (m_background != nullptr) {
        DeleteObject(m_background);
    }
}

void Win32Window::apply_size(int logical_width, int logical_height, const std::optional<Point>& position) {
    RECT outer{0, 0, scale(logical_width), scale(logical_height)};
    if (!m_frameless) {
        AdjustWindowRectExForDpi(&outer, window_style, FALSE, 0, m_dpi);
    }
    int width = outer.right - outer.left;
    int height = outer.bottom - outer.top;
    POINT at{};
    if (position) {
        at = POINT{scale(position->x), scale(position->y)};
    }
    // A size the monitor cannot show (1280 × 800 at 150 % needs 1920 × 1200) is cut to its work
    // area, and a window without a position of its own is centred there.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    const HMONITOR where = position ? MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST)
                                    : MonitorFromWindow(m_window, MONITOR_DEFAULTTOPRIMARY);
    if (GetMonitorInfoW(where, &monitor) != FALSE) {
        const RECT& work = monitor.rcWork;
        width = std::min<int>(width, work.right - work.left);
        height = std::min<int>(height, work.bottom - work.top);
        if (!position) {
            at = POINT{work.left + (work.right - work.left - width) / 2,
                       work.top + (work.bottom - work.top - height) / 2};
        }
    }
    SetWindowPos(m_window, nullptr, at.x, at.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int Win32Window::resize_border() const {
    return m_frameless && !is_maximized() ? scale(resize_border_logical) : 0;
}

WindowLayout Win32Window::layout() const {
    WindowLayout out;
    out.dpi = m_dpi;
    out.visible = !is_minimized();
    GetClientRect(m_window, &out.view_bounds);
    const int border = resize_border();
    InflateRect(&out.view_bounds, -border, -border);
    if (out.view_bounds.right < out.view_bounds.left) {
        out.view_bounds.right = out.view_bounds.left;
    }
    if (out.view_bounds.bottom < out.view_bounds.top) {
        out.view_bounds.bottom = out.view_bounds.top;
    }
    return out;
}

void Win32Window::report_layout() {
    if (m_handlers.layout) {
        const auto now = layout();
        guarded("the window's layout handler", [&] { m_handlers.layout(now); });
    }
}

void Win32Window::show(bool maximized) {
    ShowWindow(m_window, maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    UpdateWindow(m_window);
}

void Win32Window::minimize() {
    ShowWindow(m_window, SW_MINIMIZE);
}

void Win32Window::toggle_maximize() {
    ShowWindow(m_window, is_maximized() ? SW_RESTORE : SW_MAXIMIZE);
}

bool Win32Window::is_maximized() const {
    return IsZoomed(m_window) != FALSE;
}

bool Win32Window::is_minimized() const {
    return IsIconic(m_window) != FALSE;
}

void Win32Window::unminimize() {
    if (is_minimized()) {
        ShowWindow(m_window, SW_RESTORE);
    }
}

void Win32Window::focus() {
    unminimize();
    SetForegroundWindow(m_window);
    SetFocus(m_window);
}

result<> Win32Window::start_dragging() {
    const int primary = GetSystemMetrics(SM_SWAPBUTTON) != 0 ? VK_RBUTTON : VK_LBUTTON;
    if ((static_cast<unsigned short>(GetAsyncKeyState(primary)) & 0x8000U) == 0) {
        return fail(errc::refused, "no button is held to drag the window with");
    }
    // The press went to the view's window, which holds the capture; the system's move loop takes
    // the pointer from here, as after a press on a caption. Posted, so that the loop does not run
    // inside the caller.
    ReleaseCapture();
    if (PostMessageW(m_window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0) == FALSE) {
        return std::unexpected(platform::win32::last_error(errc::io, "cannot start moving the window"));
    }
    return {};
}

void Win32Window::request_close() {
    PostMessageW(m_window, WM_CLOSE, 0, 0);
}

void Win32Window::destroy() {
    if (m_window != nullptr) {
        DestroyWindow(m_window);
    }
}

LRESULT Win32Window::hit_test(POINT screen) const {
    if (!m_frameless) {
        return DefWindowProcW(m_window, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    }
    RECT outer{};
    GetWindowRect(m_window, &outer);
    if (!contains(outer, screen)) {
        return HTNOWHERE;
    }
    const int border = resize_border();
    if (border == 0) {
        return HTCLIENT;
    }
    const bool left = screen.x < outer.left + border;
    const bool right = screen.x >= outer.right - border;
    const bool top = screen.y < outer.top + border;
    const bool bottom = screen.y >= outer.bottom - border;
    if (top) {
        return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    }
    if (bottom) {
        return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    }
    if (left) {
        return HTLEFT;
    }
    if (right) {
        return HTRIGHT;
    }
    return HTCLIENT;
}

LRESULT CALLBACK Win32Window::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    return self->on_message(message, wparam, lparam);
}

LRESULT Win32Window::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_NCCALCSIZE:
        if (m_frameless && wparam == TRUE) {
            // No frame: the client area is the whole window. A maximised window is larger than its
            // monitor by the frame it would have had; its client area is the monitor's work area.
            if (is_maximized()) {
                auto* sizes = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
                MONITORINFO monitor{};
                monitor.cbSize = sizeof(monitor);
                if (GetMonitorInfoW(MonitorFromWindow(m_window, MONITOR_DEFAULTTONEAREST), &monitor) !=
                    FALSE) {
                    sizes->rgrc[0] = monitor.rcWork;
                }
            }
            return 0;
        }
        break;
    case WM_NCHITTEST:
        if (m_frameless) {
            return hit_test(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
        }
        break;
    case WM_NCACTIVATE:
        if (m_frameless) {
            // Nothing of a frame is drawn on activation (-1: the system paints no caption).
            return DefWindowProcW(m_window, message, wparam, -1);
        }
        break;
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(m_window, &client);
        FillRect(reinterpret_cast<HDC>(wparam), &client, m_background);
        return 1;
    }
    case WM_DPICHANGED: {
        m_dpi = HIWORD(wparam);
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(m_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        report_layout();
        return 0;
    }
    case WM_SIZE:
        report_layout();
        return 0;
    case WM_MOVE:
        guarded("the window's move handler", m_handlers.moved);
        return 0;
    case WM_SETFOCUS:
        guarded("the window's focus handler", m_handlers.focus);
        return 0;
    case WM_CLOSE:
        if (m_handlers.close) {
            guarded("the window's close handler", m_handlers.close);
            return 0;
        }
        break;
    case WM_DESTROY:
        guarded("the window's destruction handler", m_handlers.destroying);
        return 0;
    case WM_NCDESTROY: {
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        HWND gone = m_window;
        m_window = nullptr;
        // The handler may delete this object: nothing of it is touched afterwards.
        const auto destroyed = std::move(m_handlers.destroyed);
        guarded("the window's destruction handler", destroyed);
        return DefWindowProcW(gone, message, wparam, lparam);
    }
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wparam, lparam);
}

} // namespace dorvex::runtime::win32
