#pragma once

// A double of the WebView2 engine for the backend's tests: the objects the backend calls, built on
// the E_NOTIMPL bases generated from the SDK's header (comstubs.hpp), so that anything the backend
// calls and the double does not know fails visibly. The fakes keep the handlers the backend
// registers, with their tokens, and the tests raise events through them as the engine would.
// Completions the engine delivers later arrive through the window thread's messages.

#include "runtime/win32/webview2_loader.hpp"

#include <atomic>
#include <comstubs.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <WebView2.h>
#include <windows.h>
#include <wrl/client.h>

namespace dorvex::webview2_double {

template <class T> using ComPtr = Microsoft::WRL::ComPtr<T>;

std::wstring wide(std::string_view text);
std::string narrow(const std::wstring& text);
// A CoTaskMemAlloc'd copy, as the engine hands out strings.
LPWSTR engine_copy(const std::wstring& text);

// IUnknown over the generated base: the interface and every one it extends answer QueryInterface.
template <class I> class Fake : public comstubs::Unimplemented<I> {
public:
    Fake() = default;
    Fake(const Fake&) = delete;
    Fake& operator=(const Fake&) = delete;
    virtual ~Fake() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (comstubs::InterfaceChain<I>::implements(iid)) {
            *out = static_cast<I*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    std::atomic<ULONG> m_references{1};
};

template <class T, class... A> ComPtr<T> make(A&&... args) {
    ComPtr<T> out;
    out.Attach(new T(std::forward<A>(args)...));
    return out;
}

// Hands out a reference as the engine does (ComPtr::CopyTo would ask __uuidof, which these headers
// do not define).
template <class I, class T> HRESULT hand_out(const ComPtr<T>& object, I** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = object.Get();
    if (*out != nullptr) {
        (*out)->AddRef();
    }
    return S_OK;
}

// The handlers registered for one event, by token.
template <class H> class Handlers {
public:
    HRESULT add(H* handler, EventRegistrationToken* token) {
        if (handler == nullptr || token == nullptr) {
            return E_POINTER;
        }
        static std::int64_t next = 1;
        token->value = next++;
        m_handlers[token->value] = handler;
        return S_OK;
    }
    HRESULT remove(EventRegistrationToken token) {
        return m_handlers.erase(token.value) > 0 ? S_OK : E_INVALIDARG;
    }
    template <class... A> void raise(A... args) {
        auto copy = m_handlers; // a handler may remove itself
        for (auto& entry : copy) {
            (void)entry.second->Invoke(args...);
        }
    }
    [[nodiscard]] std::size_t size() const { return m_handlers.size(); }

private:
    std::map<std::int64_t, ComPtr<H>> m_handlers;
};

// --- event arguments ---

class NavigationStartingArgs final : public Fake<ICoreWebView2NavigationStartingEventArgs> {
public:
    NavigationStartingArgs(std::wstring the_uri, UINT64 the_id, bool the_redirected)
        : uri(std::move(the_uri)), id(the_id), redirected(the_redirected) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return (*out = engine_copy(uri)), S_OK; }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override { return (*out = FALSE), S_OK; }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* out) override {
        return (*out = redirected ? TRUE : FALSE), S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override { return (*out = cancel), S_OK; }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override { return (cancel = value), S_OK; }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override { return (*out = id), S_OK; }
    std::wstring uri;
    UINT64 id;
    bool redirected;
    BOOL cancel = FALSE;
};

class ContentLoadingArgs final : public Fake<ICoreWebView2ContentLoadingEventArgs> {
public:
    explicit ContentLoadingArgs(UINT64 the_id) : id(the_id) {}
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* out) override { return (*out = FALSE), S_OK; }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override { return (*out = id), S_OK; }
    UINT64 id;
};

class NavigationCompletedArgs final : public Fake<ICoreWebView2NavigationCompletedEventArgs2> {
public:
    NavigationCompletedArgs(UINT64 the_id, bool the_success, COREWEBVIEW2_WEB_ERROR_STATUS the_status,
                            int the_http)
        : id(the_id), success(the_success), status(the_status), http(the_http) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* out) override {
        return (*out = success ? TRUE : FALSE), S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* out) override {
        return (*out = status), S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override { return (*out = id), S_OK; }
    HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* out) override { return (*out = http), S_OK; }
    UINT64 id;
    bool success;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
    int http;
};

class WebMessage final : public Fake<ICoreWebView2WebMessageReceivedEventArgs> {
public:
    WebMessage(std::wstring the_source, std::wstring the_text)
        : source(std::move(the_source)), text(std::move(the_text)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return (*out = engine_copy(source)), S_OK; }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
        return (*out = engine_copy(text)), S_OK;
    }
    std::wstring source;
    std::wstring text;
};

class Deferral final : public Fake<ICoreWebView2Deferral> {
public:
    HRESULT STDMETHODCALLTYPE Complete() override { return ++completed, S_OK; }
    int completed = 0;
};

class WindowFeatures final : public Fake<ICoreWebView2WindowFeatures> {
public:
    HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL* out) override { return (*out = TRUE), S_OK; }
    HRESULT STDMETHODCALLTYPE get_HasSize(BOOL* out) override { return (*out = TRUE), S_OK; }
    HRESULT STDMETHODCALLTYPE get_Left(UINT32* out) override { return (*out = 40), S_OK; }
    HRESULT STDMETHODCALLTYPE get_Top(UINT32* out) override { return (*out = 30), S_OK; }
    HRESULT STDMETHODCALLTYPE get_Width(UINT32* out) override { return (*out = 640), S_OK; }
    HRESULT STDMETHODCALLTYPE get_Height(UINT32* out) override { return (*out = 480), S_OK; }
};

class NewWindowRequestedArgs final : public Fake<ICoreWebView2NewWindowRequestedEventArgs> {
public:
    explicit NewWindowRequestedArgs(std::wstring the_uri) : uri(std::move(the_uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return (*out = engine_copy(uri)), S_OK; }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* view) override {
        // The engine takes the view only while the request is still open.
        if (deferral->completed > 0) {
            return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        }
        return (new_window = view), S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** out) override {
        *out = new_window.Get();
        if (*out != nullptr) {
            (*out)->AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { return (handled = value), S_OK; }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override { return (*out = handled), S_OK; }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override { return (*out = TRUE), S_OK; }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
        ++deferrals;
        return hand_out(deferral, out);
    }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** out) override {
        return hand_out(make<WindowFeatures>(), out);
    }
    std::wstring uri;
    ComPtr<ICoreWebView2> new_window;
    BOOL handled = FALSE;
    int deferrals = 0;
    ComPtr<Deferral> deferral = make<Deferral>();
};

class ProcessFailedArgs final : public Fake<ICoreWebView2ProcessFailedEventArgs2> {
public:
    ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND the_kind,
                      COREWEBVIEW2_PROCESS_FAILED_REASON the_reason)
        : kind(the_kind), reason(the_reason) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
        return (*out = kind), S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* out) override {
        return (*out = reason), S_OK;
    }
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    COREWEBVIEW2_PROCESS_FAILED_REASON reason;
};

class DownloadStartingArgs final : public Fake<ICoreWebView2DownloadStartingEventArgs> {
public:
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override { return (cancel = value), S_OK; }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override { return (*out = cancel), S_OK; }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { return (handled = value), S_OK; }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override { return (*out = handled), S_OK; }
    BOOL cancel = FALSE;
    BOOL handled = FALSE;
};

class PermissionRequestedArgs final : public Fake<ICoreWebView2PermissionRequestedEventArgs> {
public:
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
        return (state = value), S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* out) override {
        return (*out = state), S_OK;
    }
    COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

class AuthenticationRequested final : public Fake<ICoreWebView2BasicAuthenticationRequestedEventArgs> {
public:
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override { return (cancel = value), S_OK; }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override { return (*out = cancel), S_OK; }
    BOOL cancel = FALSE;
};

class Certificate final : public Fake<ICoreWebView2Certificate> {
public:
    explicit Certificate(std::wstring the_pem) : pem(std::move(the_pem)) {}
    HRESULT STDMETHODCALLTYPE ToPemEncoding(LPWSTR* out) override { return (*out = engine_copy(pem)), S_OK; }
    std::wstring pem;
};

class CertificateError final : public Fake<ICoreWebView2ServerCertificateErrorDetectedEventArgs> {
public:
    CertificateError(std::wstring the_uri, std::wstring the_pem)
        : uri(std::move(the_uri)), pem(std::move(the_pem)) {}
    HRESULT STDMETHODCALLTYPE get_RequestUri(LPWSTR* out) override { return (*out = engine_copy(uri)), S_OK; }
    HRESULT STDMETHODCALLTYPE get_ServerCertificate(ICoreWebView2Certificate** out) override {
        return hand_out(make<Certificate>(pem), out);
    }
    HRESULT STDMETHODCALLTYPE put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION value) override {
        return (action = value), S_OK;
    }
    std::wstring uri;
    std::wstring pem;
    std::optional<COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION> action;
};

class ResourceRequest final : public Fake<ICoreWebView2WebResourceRequest> {
public:
    explicit ResourceRequest(std::wstring the_uri) : uri(std::move(the_uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return (*out = engine_copy(uri)), S_OK; }
    std::wstring uri;
};

class ResourceResponse final : public Fake<ICoreWebView2WebResourceResponse> {
public:
    int status = 0;
    std::string headers;
    std::string body;
};

class ResourceRequested final : public Fake<ICoreWebView2WebResourceRequestedEventArgs> {
public:
    ResourceRequested(std::wstring the_uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT the_context)
        : request(make<ResourceRequest>(std::move(the_uri))), context(the_context) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
        return hand_out(request, out);
    }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) override {
        return (*out = context), S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
        return (response = value), S_OK;
    }
    ComPtr<ResourceRequest> request;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    ComPtr<ICoreWebView2WebResourceResponse> response;
};

// --- the engine's objects ---

class FakeFrame final : public Fake<ICoreWebView2Frame2> {
public:
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
        ICoreWebView2FrameWebMessageReceivedEventHandler* handler, EventRegistrationToken* token) override {
        return messages.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
        return messages.remove(token);
    }
    HRESULT STDMETHODCALLTYPE add_Destroyed(ICoreWebView2FrameDestroyedEventHandler* handler,
                                            EventRegistrationToken* token) override {
        return destroyed.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_Destroyed(EventRegistrationToken token) override {
        return destroyed.remove(token);
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        return posted.push_back(narrow(json)), S_OK;
    }

    // A message from this frame's document at `source`.
    void message(const std::string& from, const std::string& text);
    [[nodiscard]] std::size_t registrations() const { return messages.size() + destroyed.size(); }

    Handlers<ICoreWebView2FrameWebMessageReceivedEventHandler> messages;
    Handlers<ICoreWebView2FrameDestroyedEventHandler> destroyed;
    std::vector<std::string> posted;
};

class FrameCreatedArgs final : public Fake<ICoreWebView2FrameCreatedEventArgs> {
public:
    explicit FrameCreatedArgs(ComPtr<FakeFrame> the_frame) : frame(std::move(the_frame)) {}
    HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** out) override { return hand_out(frame, out); }
    ComPtr<FakeFrame> frame;
};

// The switches the backend sets, whichever Settings interfaces the view has.
struct SettingsState {
    std::optional<bool> context_menus, status_bar, dev_tools, host_objects, web_messages, error_page;
    std::optional<bool> accelerator_keys, general_autofill, password_autosave;
};

template <class I> class SettingsBase : public Fake<I> {
public:
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override {
        return set(state.context_menus, v);
    }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) override { return set(state.status_bar, v); }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override { return set(state.dev_tools, v); }
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL v) override {
        return set(state.host_objects, v);
    }
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL v) override { return set(state.web_messages, v); }
    HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL v) override {
        return set(state.error_page, v);
    }
    SettingsState state;

protected:
    static HRESULT set(std::optional<bool>& slot, BOOL value) { return (slot = value != FALSE), S_OK; }
};

// An engine of today's kind, or (Settings without its later versions) an old one.
class OldSettings final : public SettingsBase<ICoreWebView2Settings> {};
class NewSettings final : public SettingsBase<ICoreWebView2Settings4> {
public:
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL v) override {
        return set(state.accelerator_keys, v);
    }
    HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL v) override {
        return set(state.general_autofill, v);
    }
    HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL v) override {
        return set(state.password_autosave, v);
    }
};

class FakeView final : public Fake<ICoreWebView2_14> {
public:
    explicit FakeView(bool new_settings);

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
        return hand_out(settings, out);
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return (*out = engine_copy(source)), S_OK; }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE Reload() override { return ++reloads, S_OK; }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        return posted.push_back(narrow(json)), S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override;
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
        return filters.push_back(narrow(uri)), S_OK;
    }

    // The names are pasted into declarations, where parentheses cannot go.
    // NOLINTBEGIN(bugprone-macro-parentheses)
#define DORVEX_FAKE_EVENT(name, handler)                                                                     \
    HRESULT STDMETHODCALLTYPE add_##name(handler* h, EventRegistrationToken* t) override {                   \
        return name.add(h, t);                                                                               \
    }                                                                                                        \
    HRESULT STDMETHODCALLTYPE remove_##name(EventRegistrationToken token) override {                         \
        return name.remove(token);                                                                           \
    }                                                                                                        \
    Handlers<handler> name;
    DORVEX_FAKE_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
    DORVEX_FAKE_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)
    DORVEX_FAKE_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
    DORVEX_FAKE_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
    DORVEX_FAKE_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
    DORVEX_FAKE_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
    DORVEX_FAKE_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler)
    DORVEX_FAKE_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)
    DORVEX_FAKE_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
    DORVEX_FAKE_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)
    DORVEX_FAKE_EVENT(FrameCreated, ICoreWebView2FrameCreatedEventHandler)
    DORVEX_FAKE_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler)
    DORVEX_FAKE_EVENT(BasicAuthenticationRequested, ICoreWebView2BasicAuthenticationRequestedEventHandler)
    DORVEX_FAKE_EVENT(ServerCertificateErrorDetected, ICoreWebView2ServerCertificateErrorDetectedEventHandler)
#undef DORVEX_FAKE_EVENT
    // NOLINTEND(bugprone-macro-parentheses)

    // Every handler registered on the view and on its frames.
    [[nodiscard]] std::size_t registrations() const;

    // --- what the engine does ---
    // A top-level load: NavigationStarting for the address and each redirect (stopping where one is
    // cancelled), then the commit and the completion. An HTTP error status still commits, as the
    // engine shows the server's page.
    struct Load {
        std::vector<std::string> redirects;
        int http_status = 200;
    };
    UINT64 load(const std::string& address, const Load& how);
    UINT64 load(const std::string& address);
    // A load that fails before any document: the completion reports the error.
    UINT64 fail(const std::string& address, COREWEBVIEW2_WEB_ERROR_STATUS status);
    // A link that turns out to be a download: the engine reports the connection aborted, then the
    // download; returns the download's arguments.
    ComPtr<DownloadStartingArgs> download(const std::string& address);
    // A navigation start alone; whether the backend let it go on.
    ComPtr<NavigationStartingArgs> start(const std::string& address, bool redirected = false);
    // A message from the top document at `source`.
    void message(const std::string& from, const std::string& text);
    ComPtr<FakeFrame> add_frame();

    ComPtr<ICoreWebView2Settings> settings;
    SettingsState* settings_state = nullptr;
    std::wstring source = L"about:blank";
    std::vector<std::string> navigations;
    std::vector<std::string> posted;
    std::vector<std::string> scripts;
    std::vector<std::string> filters;
    std::vector<ComPtr<FakeFrame>> frames;
    int reloads = 0;
    // Documents committed so far.
    std::size_t documents = 0;
    UINT64 next_navigation = 1;
};

class FakeController final : public Fake<ICoreWebView2Controller4> {
public:
    explicit FakeController(ComPtr<FakeView> the_view) : view(std::move(the_view)) {}
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override { return hand_out(view, out); }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override { return (bounds = value), S_OK; }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* out) override { return (*out = bounds), S_OK; }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override { return (visible = value), S_OK; }
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* out) override { return (*out = visible), S_OK; }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
        return ++focus_moves, S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close() override {
        // The engine's window is a child of the parent: closing after the parent went is too late.
        closed_while_parent_lived = IsWindow(parent) != FALSE;
        return ++closed, S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override {
        return (background = value), S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) override {
        return (external_drop = value), S_OK;
    }
    ComPtr<FakeView> view;
    RECT bounds{};
    BOOL visible = TRUE;
    int focus_moves = 0;
    int closed = 0;
    bool closed_while_parent_lived = false;
    COREWEBVIEW2_COLOR background{};
    std::optional<BOOL> external_drop;
    HWND parent = nullptr;
};

class FakeEnvironment final : public Fake<ICoreWebView2Environment> {
public:
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override;
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                        LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** out) override;
};

// The engine as the loader's entry points reach it. One per test (current()).
struct FakeEngine {
    FakeEngine();
    ~FakeEngine();
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    static FakeEngine& current();
    [[nodiscard]] runtime::win32::Webview2Engine entry_points() const;

    // Runs `work` later on this thread, as the engine delivers its completions.
    void later(std::function<void()> work);
    // Runs what the engine and the window thread have queued until nothing is left.
    void settle();
    // The same for `ms` milliseconds of the clock, for timers.
    void settle_for(int ms);

    // --- how the engine behaves ---
    HRESULT version_result = S_OK;     // GetAvailableCoreWebView2BrowserVersionString
    HRESULT environment_result = S_OK; // the environment's completion
    HRESULT controller_result = S_OK;  // each controller's completion
    bool new_settings = true;
    // Whether a view loads what it is asked to by itself (and its glue then reports), as a page
    // would; otherwise the test raises each event.
    bool auto_load = false; // Settings2..4 present
    // When set, a view's Navigate hands the address to this later instead (the loader double
    // serves and commits the program's own pages through it).
    std::function<void(FakeView&, const std::string&)> on_navigate;

    // --- what it saw ---
    int environments = 0;
    std::wstring user_data_folder;
    ComPtr<ICoreWebView2EnvironmentOptions> options;
    ComPtr<FakeEnvironment> environment;
    std::vector<ComPtr<FakeController>> controllers;

    HWND pump_window = nullptr;
    std::vector<std::function<void()>> pending;
};

} // namespace dorvex::webview2_double
