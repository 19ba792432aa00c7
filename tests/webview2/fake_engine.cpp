#include "fake_engine.hpp"

#include "platform/paths.hpp"

#include <chrono>
#include <filesystem>
#include <objbase.h>
#include <stdexcept>

namespace dorvex::webview2_double {
namespace {

FakeEngine* the_engine = nullptr;
constexpr UINT run_later = WM_APP + 7;

LRESULT CALLBACK pump_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == run_later && the_engine != nullptr) {
        auto work = std::move(the_engine->pending);
        the_engine->pending.clear();
        for (auto& item : work) {
            item();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HRESULT STDAPICALLTYPE fake_browser_version(PCWSTR, LPWSTR* version) {
    auto& engine = FakeEngine::current();
    *version = SUCCEEDED(engine.version_result) ? engine_copy(L"131.0.2903.40") : nullptr;
    return engine.version_result;
}

HRESULT STDAPICALLTYPE
fake_create_environment(PCWSTR, PCWSTR user_data, ICoreWebView2EnvironmentOptions* options,
                        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
    auto& engine = FakeEngine::current();
    ++engine.environments;
    engine.user_data_folder = user_data != nullptr ? user_data : L"";
    engine.options = options;
    ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler(done);
    engine.later([&engine, handler] {
        if (FAILED(engine.environment_result)) {
            (void)handler->Invoke(engine.environment_result, nullptr);
            return;
        }
        engine.environment = make<FakeEnvironment>();
        (void)handler->Invoke(S_OK, engine.environment.Get());
    });
    return S_OK;
}

} // namespace

std::wstring wide(std::string_view text) {
    return platform::path_from_utf8(text).native();
}

std::string narrow(const std::wstring& text) {
    return platform::path_to_utf8(std::filesystem::path(text));
}

LPWSTR engine_copy(const std::wstring& text) {
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
    return out;
}

void FakeFrame::message(const std::string& from, const std::string& text) {
    auto args = make<WebMessage>(wide(from), wide(text));
    messages.raise(static_cast<ICoreWebView2Frame*>(this), args.Get());
}

FakeView::FakeView(bool new_settings) {
    if (new_settings) {
        auto made = make<NewSettings>();
        settings_state = &made->state;
        settings = made;
    } else {
        auto made = make<OldSettings>();
        settings_state = &made->state;
        settings = made;
    }
}

HRESULT FakeView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) {
    scripts.push_back(narrow(script));
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> handler(done);
    FakeEngine::current().later([handler] { (void)handler->Invoke(S_OK, L"script-1"); });
    return S_OK;
}

HRESULT FakeView::Navigate(LPCWSTR uri) {
    navigations.push_back(narrow(uri));
    if (auto& engine = FakeEngine::current(); engine.on_navigate) {
        ComPtr<FakeView> self(this);
        engine.later([&engine, self, address = narrow(uri)] { engine.on_navigate(*self.Get(), address); });
    } else if (engine.auto_load) {
        ComPtr<FakeView> self(this);
        FakeEngine::current().later([self, address = narrow(uri)] {
            self->load(address);
            if (narrow(self->source) == address) {
                self->message(address, "ready");
            }
        });
    }
    return S_OK;
}

std::size_t FakeView::registrations() const {
    std::size_t count = NavigationStarting.size() + FrameNavigationStarting.size() + ContentLoading.size() +
                        NavigationCompleted.size() + WebMessageReceived.size() + NewWindowRequested.size() +
                        ProcessFailed.size() + PermissionRequested.size() + WebResourceRequested.size() +
                        WindowCloseRequested.size() + FrameCreated.size() + DownloadStarting.size() +
                        BasicAuthenticationRequested.size() + ServerCertificateErrorDetected.size();
    for (const auto& frame : frames) {
        count += frame->registrations();
    }
    return count;
}

ComPtr<NavigationStartingArgs> FakeView::start(const std::string& address, bool redirected) {
    auto args = make<NavigationStartingArgs>(wide(address), next_navigation, redirected);
    NavigationStarting.raise(static_cast<ICoreWebView2*>(this), args.Get());
    return args;
}

UINT64 FakeView::load(const std::string& address) {
    return load(address, Load{});
}

UINT64 FakeView::load(const std::string& address, const Load& how) {
    const UINT64 id = next_navigation;
    auto complete = [&](bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http) {
        auto done = make<NavigationCompletedArgs>(id, success, status, http);
        NavigationCompleted.raise(static_cast<ICoreWebView2*>(this), done.Get());
        ++next_navigation;
    };
    if (start(address)->cancel != FALSE) {
        complete(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
        return id;
    }
    std::string final_address = address;
    for (const auto& next : how.redirects) {
        if (start(next, true)->cancel != FALSE) {
            complete(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
            return id;
        }
        final_address = next;
    }
    source = wide(final_address);
    ++documents;
    auto loading = make<ContentLoadingArgs>(id);
    ContentLoading.raise(static_cast<ICoreWebView2*>(this), loading.Get());
    // The engine reports an error answer as unsuccessful, with no web error of its own.
    complete(how.http_status < 400, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, how.http_status);
    return id;
}

UINT64 FakeView::fail(const std::string& address, COREWEBVIEW2_WEB_ERROR_STATUS status) {
    const UINT64 id = next_navigation;
    if (start(address)->cancel == FALSE) {
        auto done = make<NavigationCompletedArgs>(id, false, status, 0);
        NavigationCompleted.raise(static_cast<ICoreWebView2*>(this), done.Get());
    }
    ++next_navigation;
    return id;
}

ComPtr<DownloadStartingArgs> FakeView::download(const std::string& address) {
    fail(address, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
    auto args = make<DownloadStartingArgs>();
    DownloadStarting.raise(static_cast<ICoreWebView2*>(this), args.Get());
    return args;
}

void FakeView::message(const std::string& from, const std::string& text) {
    auto args = make<WebMessage>(wide(from), wide(text));
    WebMessageReceived.raise(static_cast<ICoreWebView2*>(this), args.Get());
}

ComPtr<FakeFrame> FakeView::add_frame() {
    auto frame = make<FakeFrame>();
    frames.push_back(frame);
    auto args = make<FrameCreatedArgs>(frame);
    FrameCreated.raise(static_cast<ICoreWebView2*>(this), args.Get());
    return frame;
}

HRESULT FakeEnvironment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
    auto& engine = FakeEngine::current();
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler(done);
    engine.later([&engine, handler, parent] {
        if (FAILED(engine.controller_result)) {
            (void)handler->Invoke(engine.controller_result, nullptr);
            return;
        }
        auto controller = make<FakeController>(make<FakeView>(engine.new_settings));
        controller->parent = parent;
        engine.controllers.push_back(controller);
        (void)handler->Invoke(S_OK, controller.Get());
    });
    return S_OK;
}

HRESULT FakeEnvironment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR, LPCWSTR headers,
                                                   ICoreWebView2WebResourceResponse** out) {
    auto response = make<ResourceResponse>();
    response->status = status;
    response->headers = narrow(headers != nullptr ? headers : L"");
    if (content != nullptr) {
        char buffer[4096];
        ULONG read = 0;
        while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0) {
            response->body.append(buffer, read);
        }
    }
    return hand_out(response, out);
}

FakeEngine::FakeEngine() {
    if (the_engine != nullptr) {
        throw std::logic_error("one fake engine at a time");
    }
    the_engine = this;
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = pump_procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"DorvexFakeEngine";
    RegisterClassExW(&type);
    pump_window = CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
}

FakeEngine::~FakeEngine() {
    DestroyWindow(pump_window);
    the_engine = nullptr;
}

FakeEngine& FakeEngine::current() {
    if (the_engine == nullptr) {
        throw std::logic_error("no fake engine");
    }
    return *the_engine;
}

runtime::win32::Webview2Engine FakeEngine::entry_points() const {
    return {fake_create_environment, fake_browser_version};
}

void FakeEngine::later(std::function<void()> work) {
    pending.push_back(std::move(work));
    PostMessageW(pump_window, run_later, 0, 0);
}

void FakeEngine::settle() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void FakeEngine::settle_for(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        settle();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    settle();
}

} // namespace dorvex::webview2_double
