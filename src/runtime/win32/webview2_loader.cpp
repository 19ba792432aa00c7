#include "runtime/win32/webview2_loader.hpp"

#include "win32_text.hpp"

#include <cstdio>
#include <objbase.h>
#include <type_traits>
#include <WebView2.h>

namespace dorvex::runtime::win32 {
namespace {

// The loader's entry points are plain C functions; GetProcAddress hands them out untyped.
template <class F> F entry_point(HMODULE library, const char* name) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// The declarations in the SDK header, so that a change of the loader's signatures fails to compile.
static_assert(std::is_same_v<Webview2Engine::create_environment_function,
                             decltype(&CreateCoreWebView2EnvironmentWithOptions)>);
static_assert(std::is_same_v<Webview2Engine::browser_version_function,
                             decltype(&GetAvailableCoreWebView2BrowserVersionString)>);

} // namespace

result<Webview2Engine> load_webview2_loader() {
    HMODULE library = LoadLibraryExW(L"WebView2Loader.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    if (library == nullptr) {
        return fail(errc::not_found, "WebView2Loader.dll is missing beside the program (error " +
                                         std::to_string(GetLastError()) + ")");
    }
    Webview2Engine engine;
    engine.create_environment = entry_point<Webview2Engine::create_environment_function>(
        library, "CreateCoreWebView2EnvironmentWithOptions");
    engine.browser_version = entry_point<Webview2Engine::browser_version_function>(
        library, "GetAvailableCoreWebView2BrowserVersionString");
    if (engine.create_environment == nullptr || engine.browser_version == nullptr) {
        FreeLibrary(library);
        return fail(errc::not_found, "WebView2Loader.dll lacks the loader's entry points");
    }
    return engine;
}

result<std::string> installed_engine_version(const Webview2Engine& engine) {
    if (engine.browser_version == nullptr) {
        return fail(errc::not_found, "no WebView2 loader");
    }
    LPWSTR version = nullptr;
    const HRESULT hr = engine.browser_version(nullptr, &version);
    std::string text;
    if (version != nullptr) {
        text = platform::win32::narrow(version);
        CoTaskMemFree(version);
    }
    // No runtime: the loader answers with "file not found", or succeeds without a version.
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || (SUCCEEDED(hr) && text.empty())) {
        return fail(errc::not_found, "the WebView2 Runtime is not installed");
    }
    if (FAILED(hr)) {
        return fail(
            errc::unknown, "the WebView2 loader failed (HRESULT 0x" + [hr] {
                char digits[9];
                std::snprintf(digits, sizeof(digits), "%08lx", static_cast<unsigned long>(hr));
                return std::string(digits);
            }() + ")");
    }
    return text;
}

} // namespace dorvex::runtime::win32
