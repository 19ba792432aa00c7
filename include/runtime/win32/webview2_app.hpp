#pragma once

// The Windows backend on the WebView2 engine. The engine is reached only through the loader's two
// entry points, which the program takes from WebView2Loader.dll beside it and tests take from a
// double of the engine.

#include "base/result.hpp"
#include "runtime/app.hpp"
#include "runtime/system_app.hpp"

#include <memory>
#include <windows.h>

struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

namespace dorvex::runtime::win32 {

struct Webview2Engine {
    using create_environment_function = HRESULT(STDAPICALLTYPE*)(
        PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed);
    using browser_version_function = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

    create_environment_function create_environment = nullptr;
    browser_version_function browser_version = nullptr;
};

// Loads WebView2Loader.dll from the program's own folder (never from the search path) and takes its
// entry points. Fails with not_found when the file or an entry point is missing.
[[nodiscard]] result<Webview2Engine> load_webview2_loader();

// Builds the app on `engine`: enters a single-threaded COM apartment on the calling thread (which
// then runs the window loop) and creates the engine's environment once, waiting for it, with the
// user data under %LOCALAPPDATA%\com.dorvex.shell. Fails, before any window exists, when the
// engine is missing or cannot start (not_found when no runtime is installed).
[[nodiscard]] result<std::unique_ptr<App>> make_webview2_app(SystemAppOptions options, Webview2Engine engine);

} // namespace dorvex::runtime::win32
