#pragma once

// A Win32 app whose windows hold a plain child window in place of the engine's view: everything but
// the view is the real backend (windows, loop, executor, dialogs).

#include "win32_app.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace dorvex::testing {

class StandInWindow final : public runtime::win32::Win32WebviewWindow {
public:
    StandInWindow(runtime::win32::Win32App& app, runtime::WindowOptions options)
        : Win32WebviewWindow(app, std::move(options)) {
        if (native_ready()) {
            const RECT bounds = native().view_bounds();
            m_view = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, bounds.left, bounds.top,
                                     bounds.right - bounds.left, bounds.bottom - bounds.top, hwnd(), nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
            view_ready();
        }
    }

    [[nodiscard]] HWND view() const { return m_view; }
    // Every layout the window reported, in order.
    std::vector<runtime::win32::WindowLayout> layouts;
    int focus_calls = 0;

protected:
    void on_layout(const runtime::win32::WindowLayout& layout) override {
        layouts.push_back(layout);
        if (m_view != nullptr) {
            const RECT& b = layout.view_bounds;
            MoveWindow(m_view, b.left, b.top, b.right - b.left, b.bottom - b.top, TRUE);
            ShowWindow(m_view, layout.visible ? SW_SHOW : SW_HIDE);
        }
    }
    void on_focus() override { ++focus_calls; }
    std::string url_impl() const override { return m_url; }
    result<> navigate_impl(const std::string& address) override {
        m_url = address;
        return {};
    }
    result<> reload_impl() override { return {}; }
    result<> emit_impl(const std::string& /*event*/, const dorvex::json& /*payload*/) override { return {}; }
    void set_context_menus_enabled_impl(bool /*enabled*/) override {}
    bool set_accelerator_keys_enabled_impl(bool /*enabled*/) override { return false; }

private:
    HWND m_view = nullptr;
    std::string m_url;
};

class StandInApp final : public runtime::win32::Win32App {
public:
    explicit StandInApp(runtime::win32::WindowThread thread) : Win32App(std::move(thread)) {}

    // The app on the calling thread, or null when the window thread cannot be entered.
    static std::unique_ptr<StandInApp> make() {
        auto thread = runtime::win32::WindowThread::enter();
        return thread ? std::make_unique<StandInApp>(std::move(*thread)) : nullptr;
    }

    [[nodiscard]] StandInWindow* window(const std::string& label) {
        return dynamic_cast<StandInWindow*>(find(label));
    }

protected:
    result<std::unique_ptr<runtime::win32::Win32WebviewWindow>>
    make_window(runtime::WindowOptions options) override {
        return std::make_unique<StandInWindow>(*this, std::move(options));
    }
};

// Runs the calling thread's messages until `done` holds or `patience` has passed.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds patience = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// Options of a plain test window.
inline runtime::WindowOptions test_window(std::string label, bool decorated, runtime::Size size) {
    runtime::WindowOptions options;
    options.label = std::move(label);
    options.title = "Dorvex test " + options.label;
    options.url = "about:blank";
    options.decorated = decorated;
    options.inner_size = size;
    return options;
}

} // namespace dorvex::testing
