#pragma once

// What the backend contract's cases (the table in contract_cases.cpp) need from a backend, and nothing of any
// engine: this header and the cases include only the runtime's interface, so that they compile
// wherever the runtime does (Linux, and Windows with mingw-w64).
//
// Adding a backend to the suite:
// 1. Write a driver: a class deriving from BackendDriver over a real App of that backend (or over
//    the backend driven by doubles of its engine), answering each method as its comment says. The
//    App serves the assets and runs the command handler the cases set; the driver only knows how
//    to make its engine act as a page, a frame or the window system would.
// 2. In the driver's source, define `dorvex::runtime::contract::make_driver()` to build one driver
//    for one case (each case gets a fresh app), returning null when the backend cannot run here.
// 3. Instantiate the table there under the backend's name (see contract_cases.hpp) and build one
//    test program from that source, contract_cases.cpp and GoogleTest's main: the whole table then
//    runs on the backend as `<backend>/Contract.Holds/<case>`.
// The testing backend's driver (tests/runtime/testing_contract_driver.cpp) is the smallest example;
// the GTK one (tests/gtk/gtk_contract_driver.cpp) runs under Xvfb.

#include "base/json.hpp"
#include "base/result.hpp"
#include "runtime/app.hpp"
#include "runtime/command.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dorvex::runtime::contract {

using namespace std::chrono_literals;

// The command that the cases allow the local pages and that frames try (see the probe page).
inline constexpr const char* contract_command = "contract_cmd";

class BackendDriver {
public:
    virtual ~BackendDriver() = default;

    [[nodiscard]] virtual App& app() = 0;
    // Runs the window thread until `done` holds or the time is up; returns `done`'s last value.
    virtual bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s) = 0;
    // Runs the window thread for a while (only where a case checks that something does NOT happen).
    virtual void pump_for(std::chrono::milliseconds time) = 0;
    // Waits until the window's page at `address` has finished loading.
    virtual bool wait_for_page(const std::string& label, const std::string& address) = 0;
    // Calls `command` (no arguments) from the window's top document as its page script would,
    // and returns the answer the page's promise got; an error when no answer came.
    [[nodiscard]] virtual result<Answer> call_from_page(const std::string& label,
                                                        const std::string& command) = 0;
    // Calls contract_command from a frame of the window's page showing the local probe page.
    [[nodiscard]] virtual result<Answer> call_from_frame(const std::string& label) = 0;
    // Starts a listener for `event` in the window's current document; received() lists what the
    // listeners started in that document got, in order.
    [[nodiscard]] virtual result<> listen(const std::string& label, const std::string& event) = 0;
    [[nodiscard]] virtual result<std::vector<dorvex::json>> received(const std::string& label) = 0;
    // Whether a right click on the window's page would show the engine's context menu.
    [[nodiscard]] virtual bool context_menus_shown(const std::string& label) = 0;
    // The window system's close button (or the window manager's close) on the window.
    virtual void press_close(const std::string& label) = 0;
};

// Defined once per test program: a fresh driver, or null when the backend cannot run here.
[[nodiscard]] std::unique_ptr<BackendDriver> make_driver();

} // namespace dorvex::runtime::contract
