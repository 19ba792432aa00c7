#pragma once

// The Windows backend on the WebView2 engine.

#include "base/result.hpp"
#include "runtime/app.hpp"
#include "runtime/system_app.hpp"
#include "runtime/win32/webview2_loader.hpp"

#include <memory>

namespace dorvex::runtime::win32 {

// Builds the app on `engine` on the calling thread (which then runs the window loop) and creates the
// engine's environment once, before any window exists. Fails when the engine cannot start.
[[nodiscard]] result<std::unique_ptr<App>> make_webview2_app(SystemAppOptions options, Webview2Engine engine);

} // namespace dorvex::runtime::win32
