#include "runtime/system_app.hpp"

#include "runtime/dropped_error.hpp"
#include "runtime/win32/webview2_app.hpp"
#include "runtime/win32/webview2_loader.hpp"
#include "win32_text.hpp"

#include <string>

namespace dorvex::runtime {

// WebView2 takes its settings from the environment options given with its environment.
void prepare_engine_environment() {}

// On this system the system's engine is WebView2, reached through the loader beside the program. A
// missing loader or a missing runtime fails with not_found before anything else is built, so that
// the user is told what to install.
result<std::unique_ptr<App>> make_system_app(SystemAppOptions options) {
    auto engine = win32::load_webview2_loader();
    if (!engine) {
        return std::unexpected(engine.error());
    }
    if (auto version = win32::installed_engine_version(*engine); !version) {
        return std::unexpected(version.error());
    }
    return win32::make_webview2_app(std::move(options), *engine);
}

void show_startup_failure(std::string_view message) noexcept {
    try {
        const auto line_end = message.find('\n');
        const std::wstring headline = platform::win32::widen_lossy(message.substr(0, line_end));
        std::string body(line_end == std::string_view::npos ? std::string_view{} : message.substr(line_end));
        body.erase(0, body.find_first_not_of('\n'));
        const std::wstring text =
            platform::win32::widen_lossy(body.empty() ? message : std::string_view(body));
        // Started from the Start menu, nothing else of the program is on the screen: the box comes
        // to the front by itself. It runs its own loop; a box that cannot be shown returns at once.
        MessageBoxW(nullptr, text.c_str(), headline.c_str(),
                    MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
    } catch (...) {
        // The message itself is on standard error already.
        report_dropped_error("the start-up failure box");
    }
}

} // namespace dorvex::runtime
