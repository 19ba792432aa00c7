#pragma once

// The Windows backend on the WebView2 engine. The engine is reached only through the loader's entry
// points (webview2_loader.hpp), which the program takes from WebView2Loader.dll beside it and tests
// take from a double of the engine.

#include "base/result.hpp"
#include "runtime/app.hpp"
#include "runtime/system_app.hpp"
#include "runtime/win32/webview2_loader.hpp"

#include <memory>

namespace dorvex::runtime::win32 {

// Builds the app on `engine`: enters a single-threaded COM apartment on the calling thread (which
// then runs the window loop) and creates the engine's environment once, waiting for it, with the
// user data under %LOCALAPPDATA%\com.dorvex.shell\EBWebView. Fails before any window exists when no
// runtime is installed (not_found) or the engine cannot start.
[[nodiscard]] result<std::unique_ptr<App>> make_webview2_app(SystemAppOptions options, Webview2Engine engine);

} // namespace dorvex::runtime::win32
