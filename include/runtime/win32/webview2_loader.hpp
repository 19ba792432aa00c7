#pragma once

// The WebView2 engine as the program reaches it: the two entry points of WebView2Loader.dll, taken
// at run time from the program's own folder. Nothing links the loader, so a missing file is an error
// of ours (and tests hand the backend a double of these entry points instead).

#include "base/result.hpp"

#include <string>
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

// Loads WebView2Loader.dll from the folder of the running program (LoadLibraryExW with
// LOAD_LIBRARY_SEARCH_APPLICATION_DIR only: never the current folder or the search path) and takes
// its entry points. Fails with not_found when the file or an entry point is missing. The library
// stays loaded for the life of the process.
[[nodiscard]] result<Webview2Engine> load_webview2_loader();

// The version of the engine the loader finds installed (the WebView2 Runtime), e.g.
// "120.0.2210.91". Fails with not_found when no runtime is installed, with unknown on any other
// failure of the loader.
[[nodiscard]] result<std::string> installed_engine_version(const Webview2Engine& engine);

} // namespace dorvex::runtime::win32
