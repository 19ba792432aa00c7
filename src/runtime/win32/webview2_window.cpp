#include "bridge_scripts.hpp"
#include "com_callback.hpp"
#include "engine_string.hpp"
#include "hresult_error.hpp"
#include "runtime/page_bridge.hpp"
#include "webview2_backend.hpp"
#include "win32_text.hpp"

#include <string>

namespace dorvex::runtime::win32 {
namespace {} // namespace

Webview2Window::Webview2Window(Webview2App& app, WindowOptions options,
                               ICoreWebView2NewWindowRequestedEventArgs* request)
    : Win32WebviewWindow(app, std::move(options)), m_app(app), m_request(request),
      m_events([this](const std::string& event, const dorvex::json& payload) {
          post_to_page("event", event_envelope(event, payload));
      }) {
    if (m_request) {
        // The engine waits for the new view until the deferral completes.
        (void)m_request->GetDeferral(m_deferral.GetAddressOf());
    }
    if (!native_ready()) {
        return; // the app refuses the window; the destructor answers a pending request
    }
    auto* app_pointer = &m_app;
    const auto own_label = label();
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> completed;
    completed.Attach(make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, "the web view's creation",
        [app_pointer, own_label, self = this](HRESULT hr, ICoreWebView2Controller* controller) -> HRESULT {
            // The window may have gone while the engine built its view.
            if (app_pointer->find(own_label) == self) {
                self->controller_created(hr, controller);
            } else if (controller != nullptr) {
                (void)controller->Close();
            }
            return S_OK;
        }));
    if (FAILED(m_app.environment()->CreateCoreWebView2Controller(hwnd(), completed.Get()))) {
        // Told after adoption: the window stays without a view and goes again.
        m_app.executor().post([app_pointer, own_label] { (void)app_pointer->destroy(own_label); });
    }
}

Webview2Window::~Webview2Window() {
    release_view();
}

void Webview2Window::on_destroying() {
    // The engine's window is a child of ours: the controller closes while both still exist.
    release_view();
}

void Webview2Window::release_view() {
    unsubscribe();
    if (m_deferral) {
        // A new window that never got its view: the engine must not open one of its own.
        if (m_request) {
            (void)m_request->put_Handled(TRUE);
            m_request.Reset();
        }
        (void)m_deferral->Complete();
        m_deferral.Reset();
    }
    if (m_controller) {
        (void)m_controller->Close();
        m_controller.Reset();
    }
}

void Webview2Window::controller_created(HRESULT hr, ICoreWebView2Controller* controller) {
    if (FAILED(hr) || controller == nullptr || FAILED(controller->get_CoreWebView2(m_view.GetAddressOf())) ||
        !m_view) {
        m_app.executor().post([app = &m_app, own_label = label()] { (void)app->destroy(own_label); });
        return;
    }
    m_controller = controller;
    (void)m_view->get_Settings(m_settings.GetAddressOf());
    apply_settings();
    if (auto second = query<ICoreWebView2Controller2>(controller, IID_ICoreWebView2Controller2)) {
        const auto colour = options().background;
        (void)second->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{colour.a, colour.r, colour.g, colour.b});
    }
    if (auto fourth = query<ICoreWebView2Controller4>(controller, IID_ICoreWebView2Controller4)) {
        // Nothing dragged onto the window reaches the engine, which would load a dropped link or
        // file as a navigation.
        (void)fourth->put_AllowExternalDrop(options().shell_handles_drops ? FALSE : TRUE);
    }
    on_layout(native().layout());
    subscribe();
    (void)m_view->AddWebResourceRequestedFilter(
        platform::win32::widen_lossy(std::string(asset_origin) + "/*").c_str(),
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    std::string script = glue_script();
    script += top_only_prefix;
    script += page_script();
    script += top_only_suffix;
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> added;
    added.Attach(make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, "the bridge script",
        [app = &m_app, own_label = label(), self = this](HRESULT result, LPCWSTR) -> HRESULT {
            if (app->find(own_label) == self) {
                self->script_added(result);
            }
            return S_OK;
        }));
    if (FAILED(m_view->AddScriptToExecuteOnDocumentCreated(platform::win32::widen_lossy(script).c_str(),
                                                           added.Get()))) {
        script_added(E_FAIL);
    }
}

void Webview2Window::script_added(HRESULT hr) {
    if (FAILED(hr)) {
        // A view without its bridge would show pages that cannot reach the shell.
        m_app.executor().post([app = &m_app, own_label = label()] { (void)app->destroy(own_label); });
        return;
    }
    if (m_request) {
        (void)m_request->put_NewWindow(m_view.Get());
        (void)m_request->put_Handled(TRUE);
        m_request.Reset();
    }
    if (m_deferral) {
        (void)m_deferral->Complete();
        m_deferral.Reset();
    }
    view_ready();
}

void Webview2Window::apply_settings() {
    if (!m_settings) {
        return;
    }
    (void)m_settings->put_AreDefaultContextMenusEnabled(m_context_menus ? TRUE : FALSE);
    (void)m_settings->put_IsStatusBarEnabled(FALSE);
    (void)m_settings->put_AreDevToolsEnabled(m_app.options().developer_extras ? TRUE : FALSE);
    (void)m_settings->put_AreHostObjectsAllowed(FALSE);
    (void)m_settings->put_IsWebMessageEnabled(TRUE);
    // Failed loads reach the shell's own recovery instead of the engine's error page.
    (void)m_settings->put_IsBuiltInErrorPageEnabled(FALSE);
    if (auto fourth = query<ICoreWebView2Settings4>(m_settings.Get(), IID_ICoreWebView2Settings4)) {
        (void)fourth->put_IsGeneralAutofillEnabled(options().autofill ? TRUE : FALSE);
        (void)fourth->put_IsPasswordAutosaveEnabled(FALSE);
    }
}

void Webview2Window::on_layout(const WindowLayout& layout) {
    if (!m_controller) {
        return;
    }
    // Minimised, the engine stops painting.
    (void)m_controller->put_IsVisible(layout.visible ? TRUE : FALSE);
    if (layout.visible) {
        (void)m_controller->put_Bounds(layout.view_bounds);
    }
}

void Webview2Window::on_moved() {
    if (m_controller) {
        (void)m_controller->NotifyParentWindowPositionChanged();
    }
}

void Webview2Window::on_focus() {
    if (m_controller) {
        (void)m_controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
}

std::string Webview2Window::url_impl() const {
    LPWSTR source = nullptr;
    if (!m_view || FAILED(m_view->get_Source(&source))) {
        return {};
    }
    return take_engine_string(source);
}

result<> Webview2Window::navigate_impl(const std::string& address) {
    m_requested = address;
    m_events.navigation_started();
    const HRESULT hr = m_view->Navigate(platform::win32::widen_lossy(address).c_str());
    if (FAILED(hr)) {
        // Nothing starts: the document shown keeps its events.
        m_requested.clear();
        m_events.navigation_ended();
    }
    return check(hr, "starting a navigation");
}

result<> Webview2Window::reload_impl() {
    m_events.navigation_started();
    const HRESULT hr = m_view->Reload();
    if (FAILED(hr)) {
        m_events.navigation_ended();
    }
    return check(hr, "reloading the page");
}

result<> Webview2Window::emit_impl(const std::string& event, const dorvex::json& payload) {
    m_events.emit(event, payload);
    return {};
}

void Webview2Window::set_context_menus_enabled_impl(bool enabled) {
    m_context_menus = enabled;
    if (m_settings) {
        (void)m_settings->put_AreDefaultContextMenusEnabled(enabled ? TRUE : FALSE);
    }
}

bool Webview2Window::set_accelerator_keys_enabled_impl(bool enabled) {
    auto third = query<ICoreWebView2Settings3>(m_settings.Get(), IID_ICoreWebView2Settings3);
    if (!third) {
        return false; // this engine's version has no such switch
    }
    return SUCCEEDED(third->put_AreBrowserAcceleratorKeysEnabled(enabled ? TRUE : FALSE));
}

void Webview2Window::post_to_page(const std::string& kind, const std::string& detail) {
    const dorvex::json message = {{"kind", kind}, {"detail", detail}};
    (void)m_view->PostWebMessageAsJson(platform::win32::widen_lossy(message.dump()).c_str());
}

void Webview2Window::answer(unsigned document, const ComPtr<ICoreWebView2Frame2>& frame,
                            const std::string& detail) {
    if (document != m_events.generation()) {
        return; // the calling document has gone; the answer is not for the next one
    }
    const dorvex::json message = {{"kind", "answer"}, {"detail", detail}};
    const auto text = platform::win32::widen_lossy(message.dump());
    if (frame) {
        (void)frame->PostWebMessageAsJson(text.c_str());
    } else {
        (void)m_view->PostWebMessageAsJson(text.c_str());
    }
}

} // namespace dorvex::runtime::win32
