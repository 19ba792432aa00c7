// A helper program for the Win32 window tests, started by them as a separate process (the system's
// DPI is read once per process, and a second start must be another process):
//   window_probe sizes <out>         builds the product's two kinds of window at the system's DPI
//                                    and writes, one line each: label dpi outer-width outer-height
//                                    client-width client-height work-width work-height
//   window_probe first <id> <out>    takes the single instance <id>, shows "main" minimised behind
//                                    the test's window, writes "ready", and once a later start has
//                                    handed over writes "raised iconic=<0|1> foreground=<0|1>"
//                                    and ends
//   window_probe second <id>         a later start: hands over to the first and ends with 0
//   window_probe drag <out>          shows a frameless window, writes "ready <left> <top>", waits
//                                    for the primary button (pressed by the test on its display),
//                                    starts dragging as the page's drag region does, and once the
//                                    button is up writes "moved <left> <top>" (or why not)

#include "platform/paths.hpp"
#include "platform/single_instance.hpp"
#include "shell/core/product.hpp"
#include "shell/windows/second_instance.hpp"
#include "window_test_support.hpp"

#include <atomic>
#include <fstream>
#include <string>

namespace {

using namespace dorvex;

void write(const std::string& out, const std::string& text) {
    std::ofstream(platform::path_from_utf8(out), std::ios::binary | std::ios::app) << text << "\n";
}

runtime::WindowOptions product_window(const char* label, bool main) {
    auto options = testing::test_window(label, /*decorated=*/!main, {1280, 800});
    options.background = shell::brand_background;
    return options;
}

int sizes(const std::string& out) {
    auto app = testing::StandInApp::make();
    if (!app) {
        return 2;
    }
    std::string lines;
    for (const auto& [label, main] : {std::pair{"main", true}, std::pair{"elements", false}}) {
        if (!app->create_window(product_window(label, main))) {
            return 3;
        }
        auto* window = app->window(label);
        RECT outer{};
        RECT client{};
        GetWindowRect(window->hwnd(), &outer);
        GetClientRect(window->hwnd(), &client);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        GetMonitorInfoW(MonitorFromWindow(window->hwnd(), MONITOR_DEFAULTTONEAREST), &monitor);
        lines += std::string(label) + " " + std::to_string(window->native().dpi()) + " " +
                 std::to_string(outer.right - outer.left) + " " + std::to_string(outer.bottom - outer.top) +
                 " " + std::to_string(client.right) + " " + std::to_string(client.bottom) + " " +
                 std::to_string(monitor.rcWork.right - monitor.rcWork.left) + " " +
                 std::to_string(monitor.rcWork.bottom - monitor.rcWork.top) + "\n";
    }
    write(out, lines);
    return 0;
}

std::atomic<runtime::App*> g_app{nullptr};
std::string g_out;

// After the hand-over: how the first window stands once the shell has raised it.
void report_raised(runtime::App& app) {
    auto* window = static_cast<testing::StandInApp&>(app).window(shell::main_window_label);
    if (window == nullptr) {
        write(g_out, "raised no-window");
        app.exit(6);
        return;
    }
    HWND hwnd = window->hwnd();
    testing::pump_until([hwnd] { return IsIconic(hwnd) == FALSE && GetForegroundWindow() == hwnd; },
                        std::chrono::seconds(5));
    write(g_out, std::string("raised iconic=") + (IsIconic(hwnd) != FALSE ? "1" : "0") +
                     " foreground=" + (GetForegroundWindow() == hwnd ? "1" : "0"));
    app.exit(0);
}

int first(const std::string& id, const std::string& out) {
    g_out = out;
    auto app = testing::StandInApp::make();
    if (!app) {
        return 2;
    }
    auto instance = platform::SingleInstance::start(id, {.args = {"first"}, .cwd = "C:\\"},
                                                    [](const platform::HandOver&) {
                                                        if (auto* running = g_app.load()) {
                                                            running->executor().post([running] {
                                                                shell::on_second_instance(*running);
                                                                report_raised(*running);
                                                            });
                                                        }
                                                    });
    if (!instance || !*instance) {
        return 3;
    }
    g_app.store(app.get());
    auto status = app->run([](runtime::App& a) -> result<> {
        if (auto made = a.create_window(product_window(shell::main_window_label, true)); !made) {
            return made;
        }
        a.with_window(shell::main_window_label, [](runtime::WebviewWindow& window) {
            (void)window.minimize();
            HWND hwnd = static_cast<testing::StandInWindow&>(window).hwnd();
            testing::pump_until([hwnd] { return IsIconic(hwnd) != FALSE; }, std::chrono::seconds(5));
            write(g_out, IsIconic(hwnd) != FALSE ? "ready" : "not-minimised");
        });
        return {};
    });
    g_app.store(nullptr);
    instance->reset();
    return status ? *status : 4;
}

int drag(const std::string& out) {
    auto app = testing::StandInApp::make();
    if (!app) {
        return 2;
    }
    auto options = product_window("main", true);
    options.title = "Dorvex drag";
    options.inner_size = {400, 300};
    options.position = runtime::Point{100, 100};
    if (!app->create_window(std::move(options))) {
        return 3;
    }
    auto* window = app->window("main");
    (void)window->set_focus();
    testing::pump_until([] { return false; }, std::chrono::milliseconds(300));
    auto where = [&] {
        RECT rect{};
        GetWindowRect(window->hwnd(), &rect);
        return std::to_string(rect.left) + " " + std::to_string(rect.top);
    };
    write(out, "ready " + where());
    auto held = [] { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; };
    if (!testing::pump_until(held, std::chrono::seconds(30))) {
        write(out, "no-press");
        return 0;
    }
    if (auto started = window->start_dragging(); !started) {
        write(out, "refused " + started.error().message);
        return 0;
    }
    // The window manager runs the move and may keep the release to itself: the move is over once
    // the window has left its place and stayed put for a moment.
    const std::string start = where();
    std::string last = start;
    auto still_since = std::chrono::steady_clock::now();
    testing::pump_until(
        [&] {
            const auto now = where();
            if (now != last) {
                last = now;
                still_since = std::chrono::steady_clock::now();
            }
            return now != start &&
                   std::chrono::steady_clock::now() - still_since > std::chrono::milliseconds(700);
        },
        std::chrono::seconds(20));
    write(out, "moved " + where());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "sizes" && argc == 3) {
        return sizes(argv[2]);
    }
    if (mode == "drag" && argc == 3) {
        return drag(argv[2]);
    }
    if (mode == "first" && argc == 4) {
        return first(argv[2], argv[3]);
    }
    if (mode == "second" && argc == 3) {
        auto instance = platform::SingleInstance::start(argv[2], {.args = {"second"}, .cwd = "C:\\"}, {});
        return instance && !*instance ? 0 : 5;
    }
    return 1;
}
