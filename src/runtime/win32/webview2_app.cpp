#include "runtime/win32/webview2_app.hpp"

#include "com_callback.hpp"
#include "environment_options.hpp"
#include "hresult_error.hpp"
#include "platform/win32_services.hpp"
#include "runtime/asset_origin.hpp"
#include "runtime/certificate_blocks.hpp"
#include "webview2_backend.hpp"
#include "win32_text.hpp"

#include <algorithm>
#include <cctype>
#include <shlobj.h>
#include <shlwapi.h>

namespace dorvex::runtime::win32 {
namespace {

// The development certificates, one normalised PEM block each (see normalised_pem).
std::string normalised_pem(std::string_view pem) {
    std::string out;
    for (const char c : pem) {
        if (std::isspace(static_cast<unsigned char>(c)) == 0) {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> split_certificates(const std::string& pem) {
    std::vector<std::string> out;
    for (const auto& block : certificate_blocks(pem)) {
        out.push_back(normalised_pem(block));
    }
    return out;
}

// The path of a local asset address ("/index.html"), without query or fragment.
std::string asset_path(const std::string& address) {
    const auto authority = address.find("://");
    if (authority == std::string::npos) {
        return {};
    }
    const auto slash = address.find('/', authority + 3);
    if (slash == std::string::npos) {
        return "/";
    }
    const auto stop = address.find_first_of("?#", slash);
    return address.substr(slash, stop == std::string::npos ? std::string::npos : stop - slash);
}

result<std::wstring> user_data_folder() {
    PWSTR folder = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
    if (FAILED(hr) || folder == nullptr) {
        CoTaskMemFree(folder);
        return std::unexpected(hresult_error(hr, "finding the local application-data folder"));
    }
    std::wstring path(folder);
    CoTaskMemFree(folder);
    // Beside the program, the engine's default, cannot be written once it is installed per machine.
    return path + L"\\" + platform::win32::widen_lossy(platform::data_folder_name) + L"\\EBWebView";
}

} // namespace

Webview2App::Webview2App(WindowThread thread, SystemAppOptions options,
                         ComPtr<ICoreWebView2Environment> environment)
    : Win32App(std::move(thread)), m_options(std::move(options)), m_environment(std::move(environment)),
      m_trusted_pem(split_certificates(m_options.trusted_certificates)) {}

Webview2App::~Webview2App() {
    window_executor().stop_posting();
    window_executor().join_workers();
    // The windows go before the environment their views came from.
    destroy_all_windows();
}

bool Webview2App::trusts(const std::string& host, const std::string& pem) const {
    if (m_options.trusted_host.empty() || host != m_options.trusted_host || pem.empty()) {
        return false;
    }
    const auto presented = normalised_pem(pem);
    return std::ranges::find(m_trusted_pem, presented) != m_trusted_pem.end();
}

ComPtr<ICoreWebView2WebResourceResponse> Webview2App::asset_response(const std::string& address) {
    const std::wstring cors = L"Access-Control-Allow-Origin: " + platform::win32::widen_lossy(asset_origin);
    std::optional<Asset> asset;
    if (!address.empty() && assets()) {
        try {
            asset = assets()(asset_path(address));
        } catch (...) {
            asset.reset();
        }
    }
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (!asset) {
        (void)m_environment->CreateWebResourceResponse(nullptr, 404, L"Not Found",
                                                       (L"Content-Type: text/plain\r\n" + cors).c_str(),
                                                       response.GetAddressOf());
        return response;
    }
    ComPtr<IStream> stream;
    stream.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(asset->bytes.data()),
                                    static_cast<UINT>(asset->bytes.size())));
    const std::wstring headers =
        L"Content-Type: " + platform::win32::widen_lossy(asset->content_type) + L"\r\n" + cors;
    (void)m_environment->CreateWebResourceResponse(stream.Get(), 200, L"OK", headers.c_str(),
                                                   response.GetAddressOf());
    return response;
}

result<std::unique_ptr<Win32WebviewWindow>> Webview2App::make_window(WindowOptions options) {
    return std::make_unique<Webview2Window>(*this, std::move(options), nullptr);
}

bool Webview2App::create_requested_window(WindowOptions options,
                                          ICoreWebView2NewWindowRequestedEventArgs* request) {
    auto window = std::make_unique<Webview2Window>(*this, std::move(options), request);
    if (!window->native_ready()) {
        return false; // dropped here, which answers the request without a view
    }
    auto& adopted = adopt_and_prepare(std::move(window));
    static_cast<Webview2Window&>(adopted).show();
    return true;
}

result<std::unique_ptr<App>> make_webview2_app(SystemAppOptions options, Webview2Engine engine) {
    if (engine.create_environment == nullptr || engine.browser_version == nullptr) {
        return fail(errc::invalid_argument, "the engine's entry points are missing");
    }
    auto thread = WindowThread::enter();
    if (!thread) {
        return std::unexpected(thread.error());
    }
    // No runtime installed: the loader says so before anything starts.
    if (auto version = installed_engine_version(engine); !version) {
        return std::unexpected(version.error());
    }
    auto folder = user_data_folder();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    struct Outcome {
        bool done = false;
        HRESULT hr = E_FAIL;
        ComPtr<ICoreWebView2Environment> environment;
    };
    auto outcome = std::make_shared<Outcome>();
    ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> completed;
    completed.Attach(make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, "the engine's start",
        [outcome](HRESULT hr, ICoreWebView2Environment* environment) -> HRESULT {
            outcome->done = true;
            outcome->hr = hr;
            outcome->environment = environment;
            return S_OK;
        }));
    const auto options_object = make_environment_options();
    const HRESULT started =
        engine.create_environment(nullptr, folder->c_str(), options_object.Get(), completed.Get());
    if (FAILED(started)) {
        return std::unexpected(hresult_error(started, "starting the WebView2 engine"));
    }
    // The environment comes through this thread's messages; start-up waits for it, so that a
    // failure ends start-up before any window exists.
    MSG message{};
    while (!outcome->done && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (!outcome->done || FAILED(outcome->hr) || !outcome->environment) {
        return std::unexpected(hresult_error(outcome->done && FAILED(outcome->hr) ? outcome->hr : E_FAIL,
                                             "starting the WebView2 engine"));
    }
    return std::unique_ptr<App>(std::make_unique<Webview2App>(std::move(*thread), std::move(options),
                                                              std::move(outcome->environment)));
}

} // namespace dorvex::runtime::win32
