// The Win32 app and windows under wine: real windows, the real message loop, executor and dialogs,
// with a plain child window standing in for the engine's view.

#include "shell/core/context.hpp"
#include "shell/core/product.hpp"
#include "shell/windows/close_guard.hpp"
#include "temp_services.hpp"
#include "win32_test_support.hpp"
#include "window_test_support.hpp"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace dorvex::testing {
namespace {

using runtime::win32::WindowLayout;

std::filesystem::path window_probe() {
    const std::string path = WINDOW_PROBE;
    return std::filesystem::absolute(std::filesystem::path(std::u8string(path.begin(), path.end())));
}

// The app with one window of the test's, shown.
struct OneWindow {
    explicit OneWindow(bool decorated, runtime::Size size = {400, 300},
                       std::optional<runtime::Point> position = runtime::Point{100, 100}) {
        app = StandInApp::make();
        if (app == nullptr) {
            return;
        }
        auto options = test_window("main", decorated, size);
        options.position = position;
        if (app->create_window(std::move(options))) {
            window = app->window("main");
        }
    }
    std::unique_ptr<StandInApp> app;
    StandInWindow* window = nullptr;
};

RECT window_rect(HWND hwnd) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    return rect;
}

RECT work_area(HWND hwnd) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcWork;
}

// The client area in screen coordinates.
RECT client_on_screen(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

bool same(const RECT& a, const RECT& b) {
    return EqualRect(&a, &b) != FALSE;
}

std::string text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

TEST(Win32Window, FramelessEdgesResizeAndTheViewLeavesThemUncovered) {
    OneWindow fixture(/*decorated=*/false);
    ASSERT_NE(fixture.window, nullptr);
    HWND hwnd = fixture.window->hwnd();
    const RECT r = window_rect(hwnd);
    const int border = fixture.window->native().resize_border();
    ASSERT_EQ(border, fixture.window->native().scale(6));
    // Frameless: the client area is the whole window.
    EXPECT_TRUE(same(client_on_screen(hwnd), r)) << text(client_on_screen(hwnd)) << " vs " << text(r);

    const LONG mid_x = (r.left + r.right) / 2;
    const LONG mid_y = (r.top + r.bottom) / 2;
    const struct {
        POINT at;
        LRESULT expected;
    } cases[] = {
        {{r.left, r.top}, HTTOPLEFT},
        {{r.right - 1, r.top}, HTTOPRIGHT},
        {{r.left, r.bottom - 1}, HTBOTTOMLEFT},
        {{r.right - 1, r.bottom - 1}, HTBOTTOMRIGHT},
        {{mid_x, r.top}, HTTOP},
        {{mid_x, r.top + border - 1}, HTTOP},
        {{mid_x, r.bottom - 1}, HTBOTTOM},
        {{r.left, mid_y}, HTLEFT},
        {{r.right - 1, mid_y}, HTRIGHT},
        {{r.left + border, mid_y}, HTCLIENT},
        {{mid_x, r.top + border}, HTCLIENT},
        {{mid_x, mid_y}, HTCLIENT},
        {{r.left - 1, mid_y}, HTNOWHERE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x - r.left) + "," + std::to_string(c.at.y - r.top));
        EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(c.at.x, c.at.y)), c.expected);
        // Where the frame answers, no child of the view may take the point first.
        POINT client = c.at;
        ScreenToClient(hwnd, &client);
        if (c.expected != HTNOWHERE) {
            const HWND below = ChildWindowFromPointEx(hwnd, client, CWP_SKIPINVISIBLE);
            EXPECT_EQ(below, c.expected == HTCLIENT ? fixture.window->view() : hwnd);
        }
    }

    // Maximised, there is nothing to resize: the view covers the whole work area of the monitor.
    ASSERT_TRUE(fixture.window->toggle_maximize());
    ASSERT_TRUE(pump_until([&] { return IsZoomed(hwnd) != FALSE; }));
    pump_until([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(fixture.window->native().resize_border(), 0);
    EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(work_area(hwnd).left, work_area(hwnd).top)),
              HTCLIENT);
    EXPECT_TRUE(same(client_on_screen(hwnd), work_area(hwnd)))
        << text(client_on_screen(hwnd)) << " vs " << text(work_area(hwnd));
}

TEST(Win32Window, MinimiseMaximiseAndRestoreKeepTheViewInStep) {
    OneWindow fixture(/*decorated=*/false);
    ASSERT_NE(fixture.window, nullptr);
    auto& window = *fixture.window;
    HWND hwnd = window.hwnd();
    const RECT normal = window_rect(hwnd);
    auto last = [&]() -> const WindowLayout& { return window.layouts.back(); };

    ASSERT_TRUE(window.minimize());
    ASSERT_TRUE(pump_until([&] { return IsIconic(hwnd) != FALSE; }));
    EXPECT_FALSE(last().visible);
    EXPECT_FALSE(IsWindowVisible(window.view()));

    ASSERT_TRUE(window.unminimize());
    ASSERT_TRUE(pump_until([&] { return IsIconic(hwnd) == FALSE; }));
    EXPECT_TRUE(last().visible);
    EXPECT_TRUE(IsWindowVisible(window.view()));

    ASSERT_TRUE(window.toggle_maximize());
    ASSERT_TRUE(pump_until([&] { return IsZoomed(hwnd) != FALSE; }));
    EXPECT_TRUE(window.is_maximized());
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_TRUE(same(last().view_bounds, client)) << text(last().view_bounds) << " vs " << text(client);

    ASSERT_TRUE(window.toggle_maximize());
    ASSERT_TRUE(pump_until([&] { return IsZoomed(hwnd) == FALSE; }));
    EXPECT_FALSE(window.is_maximized());
    EXPECT_TRUE(pump_until([&] { return same(window_rect(hwnd), normal); }, std::chrono::seconds(3)))
        << text(window_rect(hwnd)) << " vs " << text(normal);
    const int border = window.native().resize_border();
    GetClientRect(hwnd, &client);
    InflateRect(&client, -border, -border);
    EXPECT_TRUE(same(last().view_bounds, client));
}

TEST(Win32Window, DpiChangeTakesTheSuggestedRectAndNewScale) {
    OneWindow fixture(/*decorated=*/true);
    ASSERT_NE(fixture.window, nullptr);
    HWND hwnd = fixture.window->hwnd();
    ASSERT_EQ(fixture.window->native().dpi(), 96U) << "the prefix must be at 96 DPI";
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);

    // The monitor's scale went to 150 %: the system suggests a rectangle of the new size.
    const RECT before = window_rect(hwnd);
    RECT suggested{before.left, before.top, before.left + (before.right - before.left) * 3 / 2,
                   before.top + (before.bottom - before.top) * 3 / 2};
    SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    pump_until([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(fixture.window->native().dpi(), 144U);
    EXPECT_EQ(fixture.window->native().scale(100), 150);
    EXPECT_TRUE(same(window_rect(hwnd), suggested)) << text(window_rect(hwnd)) << " vs " << text(suggested);
    EXPECT_EQ(fixture.window->layouts.back().dpi, 144U);
}

// The product's window sizes at 96 and 144 DPI, each in a process of its own (wine reads the DPI at
// a process's start).
TEST(Win32Window, ProductSizesScaleWithTheSystemDpi) {
    struct Line {
        std::string label;
        int dpi, outer_w, outer_h, client_w, client_h, work_w, work_h;
    };
    for (const int dpi : {96, 144}) {
        SCOPED_TRACE("at " + std::to_string(dpi) + " DPI");
        HKEY desktop = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &desktop, nullptr),
                  ERROR_SUCCESS);
        const DWORD value = static_cast<DWORD>(dpi);
        RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof(value));
        TempFolder temp;
        const auto out = temp / "sizes.txt";
        std::optional<DWORD> status;
        {
            Child probe(window_probe(), {L"sizes", out.native()});
            status = probe.wait(std::chrono::seconds(60));
        }
        RegDeleteValueW(desktop, L"LogPixels");
        RegCloseKey(desktop);
        ASSERT_EQ(status, std::optional<DWORD>(0));

        std::istringstream lines(read_file(out));
        std::map<std::string, Line> got;
        Line line;
        while (lines >> line.label >> line.dpi >> line.outer_w >> line.outer_h >> line.client_w >>
               line.client_h >> line.work_w >> line.work_h) {
            got[line.label] = line;
        }
        ASSERT_EQ(got.size(), 2U) << read_file(out);
        const int width = 1280 * dpi / 96;
        const int height = 800 * dpi / 96;
        // Frameless: the window is its client area; larger than the work area, it is cut to it.
        const auto& main = got["main"];
        EXPECT_EQ(main.dpi, dpi);
        EXPECT_EQ(main.client_w, std::min(width, main.work_w));
        EXPECT_EQ(main.client_h, std::min(height, main.work_h));
        EXPECT_EQ(main.outer_w, main.client_w);
        // Decorated: the client area has the size asked for, unless the whole window would not fit.
        const auto& elements = got["elements"];
        const int frame_w = elements.outer_w - elements.client_w;
        const int frame_h = elements.outer_h - elements.client_h;
        EXPECT_EQ(elements.dpi, dpi);
        EXPECT_EQ(elements.outer_w, std::min(width + frame_w, elements.work_w));
        EXPECT_EQ(elements.outer_h, std::min(height + frame_h, elements.work_h));
    }
}

// The system commands the window thread's windows were sent (the hook below).
std::vector<WPARAM> g_system_commands;

LRESULT CALLBACK record_system_commands(int code, WPARAM wparam, LPARAM lparam) {
    const auto* message = reinterpret_cast<const MSG*>(lparam);
    if (code == HC_ACTION && message->message == WM_SYSCOMMAND) {
        g_system_commands.push_back(message->wParam);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// The page's drag region starts the system's move as a press on a caption would. (The move itself,
// with a real pointer, is tests/win32/window_drag_test.sh: wine's synthetic input never reaches the
// window manager that runs the move.)
TEST(Win32Window, DraggingStartsTheSystemMoveOnlyWithTheButtonHeld) {
    OneWindow fixture(/*decorated=*/false);
    ASSERT_NE(fixture.window, nullptr);
    auto& window = *fixture.window;
    const RECT rect = window_rect(window.hwnd());
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, &record_system_commands, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    g_system_commands.clear();

    auto mouse = [](DWORD flags, POINT at) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dx = MulDiv(at.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
        input.mi.dy = MulDiv(at.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
        input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
        SendInput(1, &input, sizeof(input));
    };
    const POINT grab{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    // A move run by the window manager may have kept a release from the system's button state.
    mouse(MOUSEEVENTF_LEFTUP, grab);
    ASSERT_TRUE(
        pump_until([] { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0; }, std::chrono::seconds(5)));

    const auto refused = window.start_dragging();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, errc::refused);

    mouse(MOUSEEVENTF_LEFTDOWN, grab);
    ASSERT_TRUE(
        pump_until([] { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }, std::chrono::seconds(5)));
    EXPECT_TRUE(window.start_dragging());
    pump_until([] { return !g_system_commands.empty(); }, std::chrono::seconds(5));
    mouse(MOUSEEVENTF_LEFTUP, grab);
    pump_until([] { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0; }, std::chrono::seconds(5));
    UnhookWindowsHookEx(hook);
    ASSERT_EQ(g_system_commands.size(), 1U);
    EXPECT_EQ(g_system_commands[0], static_cast<WPARAM>(SC_MOVE | HTCAPTION));
}

TEST(Win32Executor, PostedWorkKeepsEachThreadsOrderAndRunsInsideModalLoops) {
    auto app = StandInApp::make();
    ASSERT_NE(app, nullptr);
    auto& executor = app->executor();

    constexpr int threads = 3;
    constexpr int each = 200;
    std::vector<std::pair<int, int>> ran; // window thread only
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                executor.post([&ran, t, i] { ran.emplace_back(t, i); });
            }
        });
    }
    for (auto& poster : posters) {
        poster.join();
    }
    ASSERT_TRUE(pump_until([&] { return ran.size() == threads * each; }));
    std::vector<int> next(threads, 0);
    for (const auto& [t, i] : ran) {
        ASSERT_EQ(i, next[static_cast<std::size_t>(t)]++) << "thread " << t;
    }

    // A message box runs its own loop on the window thread; work posted meanwhile still runs, and
    // here it is what closes the box.
    std::atomic<bool> ran_inside{false};
    std::atomic<bool> gave_up{false};
    std::thread poster([&] {
        HWND box = nullptr;
        eventually([&] { return (box = FindWindowW(L"#32770", L"Dorvex modal")) != nullptr; });
        executor.post([&ran_inside, box] {
            ran_inside = true;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        });
        if (!eventually([&] { return ran_inside.load(); }, std::chrono::seconds(10))) {
            gave_up = true;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    });
    MessageBoxW(nullptr, L"posted work closes this", L"Dorvex modal", MB_OK);
    poster.join();
    EXPECT_TRUE(ran_inside);
    EXPECT_FALSE(gave_up);
}

TEST(Win32Executor, StoppingFreesQueuedAndLaterWork) {
    auto app = StandInApp::make();
    ASSERT_NE(app, nullptr);
    auto& executor = app->window_executor();
    std::promise<void> queued;
    auto queued_future = queued.get_future();
    executor.post([promise = std::move(queued)]() mutable { promise.set_value(); });
    executor.stop_posting();
    // The queued callable was destroyed unrun, which breaks its promise for whoever waits on it.
    EXPECT_THROW(queued_future.get(), std::future_error);

    std::promise<void> later;
    auto later_future = later.get_future();
    executor.post([promise = std::move(later)]() mutable { promise.set_value(); });
    EXPECT_THROW(later_future.get(), std::future_error);
}

TEST(Win32Executor, DelayedWorkRunsAfterItsDelayAndIsFreedWhenStopped) {
    auto app = StandInApp::make();
    ASSERT_NE(app, nullptr);
    auto& executor = app->window_executor();
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::duration> ran_after;
    std::thread other([&] {
        executor.post_after(std::chrono::milliseconds(120),
                            [&] { ran_after = std::chrono::steady_clock::now() - start; });
    });
    other.join();
    ASSERT_TRUE(pump_until([&] { return ran_after.has_value(); }, std::chrono::seconds(5)));
    EXPECT_GE(*ran_after, std::chrono::milliseconds(120));

    std::promise<void> waiting;
    auto waiting_future = waiting.get_future();
    executor.post_after(std::chrono::seconds(30),
                        [promise = std::move(waiting)]() mutable { promise.set_value(); });
    pump_until([] { return false; }, std::chrono::milliseconds(100));
    executor.stop_posting();
    EXPECT_THROW(waiting_future.get(), std::future_error);
}

// The window's close button (WM_CLOSE, as Alt+F4 or the taskbar send it) meets unsaved work: the
// shell's close guard asks, owned by the window; No keeps the window, Yes closes it and, as it is
// the main window, ends the program.
TEST(Win32Window, CloseRequestMeetsUnsavedWork) {
    TempServices services;
    shell::ShellContext context{.services = services.view()};
    context.unsaved.set(shell::main_window_label, "Închizi fereastra?", {"Plan A"}, /*answers_itself=*/false);
    auto app = StandInApp::make();
    ASSERT_NE(app, nullptr);
    app->set_window_event_handler([&context](runtime::App& a, const runtime::WindowEvent& event) {
        return shell::on_window_event(context, a, event);
    });

    std::atomic<HWND> main{nullptr};
    std::string failure;
    std::thread user;
    const std::wstring title = [] {
        const auto& name = shell::product_name();
        return std::wstring(name.begin(), name.end());
    }();
    auto status = app->run([&](runtime::App& a) -> result<> {
        if (auto made = a.create_window(test_window(shell::main_window_label, false, {400, 300})); !made) {
            return made;
        }
        main = static_cast<StandInApp&>(a).window(shell::main_window_label)->hwnd();
        user = std::thread([&] {
            auto answer_box = [&](WPARAM button) -> bool {
                HWND box = nullptr;
                if (!eventually([&] { return (box = FindWindowW(L"#32770", title.c_str())) != nullptr; })) {
                    failure = "no question was asked";
                    return false;
                }
                if (GetWindow(box, GW_OWNER) != main.load()) {
                    failure = "the question is not owned by the window";
                }
                PostMessageW(box, WM_COMMAND, button, 0);
                return eventually([&] { return IsWindow(box) == FALSE; });
            };
            PostMessageW(main, WM_CLOSE, 0, 0);
            if (!answer_box(IDNO)) {
                return;
            }
            Sleep(300);
            if (IsWindow(main) == FALSE) {
                failure = "No closed the window";
                return;
            }
            PostMessageW(main, WM_CLOSE, 0, 0);
            answer_box(IDYES);
        });
        return {};
    });
    user.join();
    EXPECT_EQ(failure, "");
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(app->exists(shell::main_window_label));
}

// The save dialog through the app: shown on the pool for blocking work, owned by its window, while
// the window thread keeps running; cancelled, it answers with no path.
TEST(Win32Window, SaveDialogIsOwnedByItsWindowAndCancelChoosesNothing) {
    auto app = StandInApp::make();
    ASSERT_NE(app, nullptr);
    std::atomic<HWND> main{nullptr};
    std::optional<result<runtime::SaveDialogResult>> chosen;
    std::string failure;
    std::atomic<int> ticks{0};
    std::thread caller;
    auto status = app->run([&](runtime::App& a) -> result<> {
        if (auto made = a.create_window(test_window("main", true, {400, 300})); !made) {
            return made;
        }
        main = static_cast<StandInApp&>(a).window("main")->hwnd();
        caller = std::thread([&] {
            std::thread user([&] {
                HWND dialog = nullptr;
                const bool shown = eventually([&] {
                    dialog = nullptr;
                    EnumWindows(
                        [](HWND window, LPARAM found) -> BOOL {
                            wchar_t name[16]{};
                            GetClassNameW(window, name, 16);
                            if (std::wstring_view(name) == L"#32770" && IsWindowVisible(window) != FALSE) {
                                *reinterpret_cast<HWND*>(found) = window;
                                return FALSE;
                            }
                            return TRUE;
                        },
                        reinterpret_cast<LPARAM>(&dialog));
                    return dialog != nullptr;
                });
                if (!shown) {
                    failure = "no dialog was shown";
                    return;
                }
                if (GetWindow(dialog, GW_OWNER) != main.load()) {
                    failure = "the dialog is not owned by the window";
                }
                // The window thread still runs its work while the dialog is open.
                const int before = ticks;
                app->executor().post([&ticks] { ++ticks; });
                if (!eventually([&] { return ticks > before; }, std::chrono::seconds(5))) {
                    failure = "the window thread stood still while the dialog was open";
                }
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            });
            chosen = app->save_dialog("main", {.suggested_name = "raport.pdf",
                                               .filters = {{"PDF", {"*.pdf"}}},
                                               .default_extension = "pdf"});
            user.join();
            app->exit(0);
        });
        return {};
    });
    caller.join();
    EXPECT_EQ(failure, "");
    ASSERT_TRUE(status);
    ASSERT_TRUE(chosen.has_value());
    ASSERT_TRUE(*chosen);
    EXPECT_EQ(**chosen, std::nullopt);
}

TEST(Win32Window, ASecondStartRaisesTheFirst) {
    TempFolder temp;
    const auto out = temp / "first.txt";
    const std::wstring id = L"com.dorvex.test-raise-" + std::to_wstring(GetCurrentProcessId());
    Child first(window_probe(), {L"first", id, out.native()});
    ASSERT_TRUE(
        eventually([&] { return read_file(out).find('\n') != std::string::npos; }, std::chrono::seconds(30)));
    ASSERT_EQ(read_file(out), "ready\n");

    // Another program's window is in front when the second start comes.
    OneWindow other(/*decorated=*/true);
    ASSERT_NE(other.window, nullptr);
    ASSERT_TRUE(other.window->set_focus());
    pump_until([&] { return GetForegroundWindow() == other.window->hwnd(); }, std::chrono::seconds(3));

    Child second(window_probe(), {L"second", id});
    EXPECT_EQ(second.wait(std::chrono::seconds(30)), std::optional<DWORD>(0));
    // Keeps this process's messages flowing while the first takes the foreground.
    ASSERT_TRUE(pump_until([&] { return read_file(out).find("raised") != std::string::npos; },
                           std::chrono::seconds(30)));
    EXPECT_EQ(read_file(out), "ready\nraised iconic=0 foreground=1\n");
    EXPECT_EQ(first.wait(std::chrono::seconds(30)), std::optional<DWORD>(0));
}

} // namespace
} // namespace dorvex::testing
