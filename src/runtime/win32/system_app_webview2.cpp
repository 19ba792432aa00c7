#include "runtime/system_app.hpp"
#include "runtime/win32/webview2_app.hpp"

namespace dorvex::runtime {

// On Windows the system's engine is WebView2, reached through the loader beside the program.
result<std::unique_ptr<App>> make_system_app(SystemAppOptions options) {
    auto engine = win32::load_webview2_loader();
    if (!engine) {
        return std::unexpected(engine.error());
    }
    return win32::make_webview2_app(std::move(options), *engine);
}

} // namespace dorvex::runtime
