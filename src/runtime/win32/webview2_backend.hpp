#pragma once

// The WebView2 backend's classes, shared by its source files.

#include "runtime/document_events.hpp"
#include "runtime/win32/webview2_app.hpp"
#include "win32_app.hpp"
#include "win32_webview_window.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <WebView2.h>
#include <windows.h>
#include <wrl/client.h>

namespace dorvex::runtime::win32 {

template <class T> using ComPtr = Microsoft::WRL::ComPtr<T>;

// The interface `iid` of `object`, or null when the engine's version lacks it.
template <class T> ComPtr<T> query(IUnknown* object, const IID& iid) {
    ComPtr<T> out;
    if (object != nullptr) {
        (void)object->QueryInterface(iid, reinterpret_cast<void**>(out.GetAddressOf()));
    }
    return out;
}

class Webview2App;

// A window of the Win32 app holding one WebView2 controller. The controller comes asynchronously;
// until it is there and the bridge script is in place, the runtime queues the window's operations.
class Webview2Window final : public Win32WebviewWindow {
public:
    // `request` is the page's new-window request this window answers (null for the shell's own
    // windows): the engine then loads the requested page into the new view.
    Webview2Window(Webview2App& app, WindowOptions options,
                   ICoreWebView2NewWindowRequestedEventArgs* request);
    Webview2Window(const Webview2Window&) = delete;
    Webview2Window& operator=(const Webview2Window&) = delete;
    ~Webview2Window() override;

    [[nodiscard]] Webview2App& engine_app() const { return m_app; }
    [[nodiscard]] ICoreWebView2* view() const { return m_view.Get(); }

    // The engine's events (webview2_window_events.cpp), window thread.
    void subscribe();
    void unsubscribe();
    HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
    HRESULT on_frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
    HRESULT on_content_loading(ICoreWebView2ContentLoadingEventArgs* args);
    HRESULT on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
    HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args, ICoreWebView2Frame2* frame);
    HRESULT on_frame_created(ICoreWebView2FrameCreatedEventArgs* args);
    HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
    HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
    HRESULT on_download(ICoreWebView2DownloadStartingEventArgs* args);
    HRESULT on_permission(ICoreWebView2PermissionRequestedEventArgs* args);
    HRESULT on_authentication(ICoreWebView2BasicAuthenticationRequestedEventArgs* args);
    HRESULT on_certificate_error(ICoreWebView2ServerCertificateErrorDetectedEventArgs* args);
    HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
    // A load failure held back in case a download follows is reported now (timer).
    void report_held_failure();

    // The number of engine event registrations this window holds (tests).
    [[nodiscard]] std::size_t subscriptions() const;

protected:
    void on_layout(const WindowLayout& layout) override;
    void on_moved() override;
    void on_focus() override;
    void on_destroying() override;
    std::string url_impl() const override;
    result<> navigate_impl(const std::string& address) override;
    result<> reload_impl() override;
    result<> emit_impl(const std::string& event, const dorvex::json& payload) override;
    void set_context_menus_enabled_impl(bool enabled) override;
    bool set_accelerator_keys_enabled_impl(bool enabled) override;

private:
    // Creation, in the engine's order: controller, settings, events, scripts, then ready.
    void controller_created(HRESULT hr, ICoreWebView2Controller* controller);
    void script_added(HRESULT hr);
    // Takes back the handlers, answers a new-window request still open and closes the controller.
    void release_view();
    void apply_settings();
    // Event delivery per document (see emit_impl).
    void post_to_page(const std::string& kind, const std::string& detail);
    void answer(unsigned document, const ComPtr<ICoreWebView2Frame2>& frame, const std::string& detail);

    Webview2App& m_app;
    ComPtr<ICoreWebView2NewWindowRequestedEventArgs> m_request;
    ComPtr<ICoreWebView2Deferral> m_deferral;
    ComPtr<ICoreWebView2Controller> m_controller;
    ComPtr<ICoreWebView2> m_view;
    ComPtr<ICoreWebView2Settings> m_settings;
    // How to take back every handler registered with the engine, in any order.
    std::vector<std::function<void()>> m_unsubscribe;
    // The handlers registered on each frame, taken back when the frame goes.
    std::map<ICoreWebView2Frame*, std::vector<std::function<void()>>> m_frames;
    // A new view shows the engine's context menus until the shell turns them off.
    bool m_context_menus = true;
    std::optional<bool> m_accelerator_keys;

    // The events for the page, per document; answers carry the generation of the document that
    // called.
    DocumentEvents m_events;
    // Whether a navigation the rules allowed is under way (started, not yet completed).
    bool m_in_flight = false;
    bool m_committed_this_navigation = false;
    // Navigations this window cancelled (their completion is no page failure).
    std::set<std::uint64_t> m_cancelled;
    // The address the shell asked for last, until the engine starts it, and then that navigation's
    // id until it commits or ends; the latest navigation allowed.
    std::string m_requested;
    std::uint64_t m_requested_id = 0;
    std::uint64_t m_current_id = 0;
    // A connection abort waits briefly: the engine reports one before every download it starts.
    std::optional<LoadFailure> m_held_failure;
};

class Webview2App final : public Win32App {
public:
    Webview2App(WindowThread thread, SystemAppOptions options, ComPtr<ICoreWebView2Environment> environment);
    Webview2App(const Webview2App&) = delete;
    Webview2App& operator=(const Webview2App&) = delete;
    ~Webview2App() override;

    [[nodiscard]] const SystemAppOptions& options() const { return m_options; }
    [[nodiscard]] ICoreWebView2Environment* environment() const { return m_environment.Get(); }

    // Builds a window for a page's new-window request that the runtime accepted (its options came
    // from accept_new_window); false when its native window could not be built.
    bool create_requested_window(WindowOptions options, ICoreWebView2NewWindowRequestedEventArgs* request);
    // Whether a certificate the engine could not verify for `host` is one of the development ones
    // trusted for exactly that host.
    [[nodiscard]] bool trusts(const std::string& host, const std::string& pem) const;
    // Answers a request for the local asset origin from the embedded files (404 for an empty address
    // or a file that is not there).
    [[nodiscard]] ComPtr<ICoreWebView2WebResourceResponse> asset_response(const std::string& address);

protected:
    result<std::unique_ptr<Win32WebviewWindow>> make_window(WindowOptions options) override;

private:
    SystemAppOptions m_options;
    ComPtr<ICoreWebView2Environment> m_environment;
    std::vector<std::string> m_trusted_pem;
};

// The engine's web error statuses are the runtime's WebError numbers; others are unknown.
[[nodiscard]] WebError web_error_from(COREWEBVIEW2_WEB_ERROR_STATUS status);
// The origin ("scheme://host[:port]") of an address the engine reports, or "" when it has none.
[[nodiscard]] std::string origin_of(const std::string& address);

} // namespace dorvex::runtime::win32
