#pragma once

#include "base/result.hpp"
#include "runtime/app.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace dorvex::runtime {

// What the system's backend needs to know at creation.
struct SystemAppOptions {
    // PEM certificates trusted for `trusted_host` when the system store does not verify the
    // server's certificate (development builds only; empty otherwise).
    std::string trusted_certificates;
    std::string trusted_host;
    // Developer tools in the web views (development builds only).
    bool developer_extras = false;
    // The application's identifier ("com.dorvex.shell"): the desktop matches its windows to the
    // desktop entry of that name (taskbar icon and name). Empty leaves the system's default.
    std::string application_id;
    // The folder of the module the engine's own processes load at their start (an absolute path;
    // empty for none). It belongs to the program's installation, like the program itself.
    std::string web_process_extensions;
};

// Settings the system's engine reads only from the environment, when it starts (the GTK backend's
// compositing mode where the machine has no GPU). Changes the environment: call it first thing in
// main, before any thread exists.
void prepare_engine_environment();

// The app on the system's own web engine. Which backend that is, the build decides by the library
// it links (GTK 3 + WebKitGTK here); callers never name it. Must be called on the thread that will
// run the window loop; fails when the engine cannot start (no display, say).
[[nodiscard]] result<std::unique_ptr<App>> make_system_app(SystemAppOptions options);

// Shows why start-up failed in the system's native message box and returns once the user closed it;
// the caller has written the message to standard error already. The first line of `message` is its
// headline (the box's title), the rest its body. Without a display (or where no box can be shown)
// it returns at once. Window thread, before or after the app; never throws.
void show_startup_failure(std::string_view message) noexcept;

} // namespace dorvex::runtime
