// The engine's events, turned into the runtime's calls. Every handler is registered through
// listen(), which keeps its token so that the window takes each one back when it goes; no exception
// unwinds into the engine (see Callback).

#include "base/secret.hpp"
#include "base/url.hpp"
#include "com_callback.hpp"
#include "engine_string.hpp"
#include "runtime/bridge.hpp"
#include "runtime/dropped_error.hpp"
#include "runtime/page_bridge.hpp"
#include "webview2_backend.hpp"
#include "win32_text.hpp"

#include <charconv>
#include <cwchar>
#include <map>

namespace dorvex::runtime::win32 {
namespace {

template <class Source, class Handler, class Object, class F>
void listen(std::vector<std::function<void()>>& undo, Object* object,
            HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
            HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken), const IID& iid,
            const char* place, F&& invoke) {
    if (object == nullptr) {
        return;
    }
    ComPtr<Source> source(static_cast<Source*>(object));
    ComPtr<Handler> handler;
    handler.Attach(make_callback<Handler>(iid, place, std::forward<F>(invoke)));
    EventRegistrationToken token{};
    if (SUCCEEDED((source.Get()->*add)(handler.Get(), &token))) {
        undo.emplace_back([source, remove, token] { (void)(source.Get()->*remove)(token); });
    }
}

template <class T> std::string read_string(T* object, HRESULT (STDMETHODCALLTYPE T::*get)(LPWSTR*)) {
    LPWSTR text = nullptr;
    if (object == nullptr || FAILED((object->*get)(&text))) {
        return {};
    }
    return take_engine_string(text);
}

// The message text of a call, wiped in the engine's copy as soon as it is taken: it may carry a
// password. Of a text larger than any call may be only its start is kept, which names the call.
struct TakenMessage {
    std::string text;
    bool too_large = false;
};

std::optional<TakenMessage> take_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR text = nullptr;
    if (FAILED(args->TryGetWebMessageAsString(&text)) || text == nullptr) {
        return std::nullopt;
    }
    const std::size_t units = wcslen(text);
    TakenMessage out;
    out.too_large = units > max_page_message_bytes;
    constexpr std::size_t id_prefix = 24;
    out.text = platform::win32::narrow(std::wstring_view(text, out.too_large ? id_prefix : units));
    SecureZeroMemory(text, units * sizeof(wchar_t));
    CoTaskMemFree(text);
    return out;
}

} // namespace

WebError web_error_from(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    const int code = static_cast<int>(status);
    if (code < 0 || code > static_cast<int>(WebError::unexpected_error)) {
        return WebError::unknown;
    }
    return static_cast<WebError>(code);
}

std::string origin_of(const std::string& address) {
    if (is_local_asset_url(address)) {
        return std::string(asset_origin);
    }
    const auto parsed = url::parse(address);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || parsed->host.empty()) {
        return "null";
    }
    std::string out = parsed->scheme + "://" + parsed->host;
    const int standard = parsed->scheme == "https" ? 443 : 80;
    if (const auto port = parsed->port.value_or(standard); port != standard) {
        out += ":" + std::to_string(port);
    }
    return out;
}

void Webview2Window::subscribe() {
    auto* view = m_view.Get();
    auto& undo = m_unsubscribe;
    listen(undo, view, &ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
           IID_ICoreWebView2NavigationStartingEventHandler, "the navigation rule",
           [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
               return on_navigation_starting(args);
           });
    listen(undo, view, &ICoreWebView2::add_FrameNavigationStarting,
           &ICoreWebView2::remove_FrameNavigationStarting, IID_ICoreWebView2NavigationStartingEventHandler,
           "the frame navigation rule",
           [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
               return on_frame_navigation_starting(args);
           });
    listen(undo, view, &ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading,
           IID_ICoreWebView2ContentLoadingEventHandler, "the page-load handler",
           [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
               return on_content_loading(args);
           });
    listen(undo, view, &ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted,
           IID_ICoreWebView2NavigationCompletedEventHandler, "the load-failure handler",
           [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
               return on_navigation_completed(args);
           });
    listen(undo, view, &ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
           IID_ICoreWebView2WebMessageReceivedEventHandler, "a page message",
           [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
               return on_web_message(args, nullptr);
           });
    listen(undo, view, &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
           IID_ICoreWebView2NewWindowRequestedEventHandler, "the new-window rule",
           [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
               return on_new_window(args);
           });
    listen(undo, view, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
           IID_ICoreWebView2ProcessFailedEventHandler, "the renderer-exit handler",
           [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
               return on_process_failed(args);
           });
    listen(undo, view, &ICoreWebView2::add_PermissionRequested, &ICoreWebView2::remove_PermissionRequested,
           IID_ICoreWebView2PermissionRequestedEventHandler, "a permission request",
           [this](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
               return on_permission(args);
           });
    listen(undo, view, &ICoreWebView2::add_WebResourceRequested, &ICoreWebView2::remove_WebResourceRequested,
           IID_ICoreWebView2WebResourceRequestedEventHandler, "the local assets",
           [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
               return on_resource_requested(args);
           });
    listen(undo, view, &ICoreWebView2::add_WindowCloseRequested, &ICoreWebView2::remove_WindowCloseRequested,
           IID_ICoreWebView2WindowCloseRequestedEventHandler, "the page's close request",
           [app = &m_app, own_label = label()](ICoreWebView2*, IUnknown*) {
               // `window.close()` asks like the close button does; carried over, so that the
               // window is not torn down inside the engine's own event.
               app->executor().post([app, own_label] { (void)app->request_close(own_label); });
               return S_OK;
           });
    auto fourth = query<ICoreWebView2_4>(view, IID_ICoreWebView2_4);
    listen(
        undo, fourth.Get(), &ICoreWebView2_4::add_FrameCreated, &ICoreWebView2_4::remove_FrameCreated,
        IID_ICoreWebView2FrameCreatedEventHandler, "a frame's creation",
        [this](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) { return on_frame_created(args); });
    listen(
        undo, fourth.Get(), &ICoreWebView2_4::add_DownloadStarting, &ICoreWebView2_4::remove_DownloadStarting,
        IID_ICoreWebView2DownloadStartingEventHandler, "a download",
        [this](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) { return on_download(args); });
    auto tenth = query<ICoreWebView2_10>(view, IID_ICoreWebView2_10);
    listen(undo, tenth.Get(), &ICoreWebView2_10::add_BasicAuthenticationRequested,
           &ICoreWebView2_10::remove_BasicAuthenticationRequested,
           IID_ICoreWebView2BasicAuthenticationRequestedEventHandler, "an authentication request",
           [this](ICoreWebView2*, ICoreWebView2BasicAuthenticationRequestedEventArgs* args) {
               return on_authentication(args);
           });
    if (!m_app.options().trusted_certificates.empty()) {
        auto fourteenth = query<ICoreWebView2_14>(view, IID_ICoreWebView2_14);
        listen(undo, fourteenth.Get(), &ICoreWebView2_14::add_ServerCertificateErrorDetected,
               &ICoreWebView2_14::remove_ServerCertificateErrorDetected,
               IID_ICoreWebView2ServerCertificateErrorDetectedEventHandler, "a certificate error",
               [this](ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
                   return on_certificate_error(args);
               });
    }
}

void Webview2Window::unsubscribe() {
    auto undo = std::move(m_unsubscribe);
    m_unsubscribe.clear();
    for (auto& frame : m_frames) {
        for (auto& remove : frame.second) {
            remove();
        }
    }
    m_frames.clear();
    for (auto& remove : undo) {
        remove();
    }
}

std::size_t Webview2Window::subscriptions() const {
    std::size_t count = m_unsubscribe.size();
    for (const auto& frame : m_frames) {
        count += frame.second.size();
    }
    return count;
}

HRESULT Webview2Window::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    const auto address = read_string(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
    UINT64 id = 0;
    (void)args->get_NavigationId(&id);
    BOOL redirected = FALSE;
    (void)args->get_IsRedirected(&redirected);
    if (redirected == FALSE && !m_requested.empty() && address == m_requested) {
        m_requested_id = id;
        m_requested.clear();
    }
    // Redirects come here too, so that the rule sees every address the document is loaded from.
    if (handle_navigation(address) == Decision::block) {
        (void)args->put_Cancel(TRUE);
        m_cancelled.insert(id);
        // A refused redirect ends its navigation; a refused new one leaves any other going. Events
        // wait only while a navigation is still under way.
        if (id == m_current_id) {
            m_in_flight = false;
        }
        if (!m_in_flight) {
            m_events.navigation_ended();
        }
        if (id == m_requested_id) {
            m_requested_id = 0;
            navigation_lost();
        }
        return S_OK;
    }
    m_current_id = id;
    m_in_flight = true;
    m_events.navigation_started();
    if (redirected == FALSE) {
        m_committed_this_navigation = false;
        m_held_failure.reset();
        handle_page_load(LoadPhase::started, address);
    }
    return S_OK;
}

HRESULT Webview2Window::on_frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    const auto address = read_string(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
    if (handle_frame_navigation(address) == Decision::block) {
        (void)args->put_Cancel(TRUE);
    }
    return S_OK;
}

HRESULT Webview2Window::on_content_loading(ICoreWebView2ContentLoadingEventArgs* args) {
    BOOL error_page = FALSE;
    (void)args->get_IsErrorPage(&error_page);
    if (error_page != FALSE) {
        return S_OK;
    }
    m_events.document_changed();
    m_committed_this_navigation = true;
    m_requested_id = 0;
    handle_page_load(LoadPhase::committed, url());
    return S_OK;
}

HRESULT Webview2Window::on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
    UINT64 id = 0;
    (void)args->get_NavigationId(&id);
    if (m_cancelled.erase(id) > 0) {
        return S_OK; // refused here; the engine only confirms it
    }
    if (id != m_current_id) {
        return S_OK; // replaced by a later navigation, which reports for itself
    }
    BOOL success = FALSE;
    (void)args->get_IsSuccess(&success);
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    (void)args->get_WebErrorStatus(&status);
    int http_status = 0;
    if (auto second = query<ICoreWebView2NavigationCompletedEventArgs2>(
            args, IID_ICoreWebView2NavigationCompletedEventArgs2)) {
        (void)second->get_HttpStatusCode(&http_status);
    }
    const bool committed = m_committed_this_navigation;
    m_in_flight = false;
    m_events.navigation_ended();
    if (committed) {
        handle_page_load(LoadPhase::finished, url());
    }
    if (success != FALSE && http_status < 400) {
        if (!committed && id == m_requested_id) {
            m_requested_id = 0;
            navigation_lost(); // answered without a document (204, say)
        }
        return S_OK;
    }
    const LoadFailure failure{success != FALSE ? WebError::unknown : web_error_from(status),
                              http_status >= 400 ? http_status : 0};
    if (!committed && failure.error == WebError::connection_aborted) {
        // The engine reports this before every download it starts; a download that follows at
        // once makes it none of the page's business.
        m_held_failure = failure;
        m_app.with_window_after_settling(label(), [self = this](WebviewWindow& window) {
            if (&window == self) {
                self->report_held_failure();
            }
        });
        return S_OK;
    }
    m_requested_id = 0;
    handle_load_failure(failure);
    return S_OK;
}

void Webview2Window::report_held_failure() {
    if (!m_held_failure) {
        return;
    }
    const auto failure = *m_held_failure;
    m_held_failure.reset();
    m_requested_id = 0;
    handle_load_failure(failure);
}

HRESULT Webview2Window::on_download(ICoreWebView2DownloadStartingEventArgs* args) {
    // The engine would save the file by itself, past the save dialog and the access rules.
    (void)args->put_Cancel(TRUE);
    (void)args->put_Handled(TRUE);
    const bool held = m_held_failure.has_value();
    m_held_failure.reset();
    if (held && m_requested_id != 0) {
        m_requested_id = 0;
        navigation_lost(); // turned into a download: it never commits
    }
    return S_OK;
}

HRESULT Webview2Window::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args,
                                       ICoreWebView2Frame2* frame) {
    // Who sent it is the engine's word: the address of the document the message came from, and
    // whether it came through the top document's or a frame's event.
    const auto source = read_string(args, &ICoreWebView2WebMessageReceivedEventArgs::get_Source);
    auto taken = take_message(args);
    if (!taken) {
        return S_OK; // not the glue's: nothing to answer
    }
    auto* text = &taken->text;
    const bool top = frame == nullptr;
    if (*text == "ready") {
        if (top) {
            m_events.document_identified(m_events.generation());
        }
        return S_OK;
    }
    const auto colon = text->find(':');
    std::uint64_t id = 0;
    if (colon == std::string::npos ||
        std::from_chars(text->data(), text->data() + colon, id).ptr != text->data() + colon) {
        wipe_string(*text);
        return S_OK;
    }
    ComPtr<ICoreWebView2Frame2> reply_frame(frame);
    if (taken->too_large) {
        // Refused before anything of it is read, and still answered, as every call is.
        wipe_string(*text);
        answer(m_events.generation(), reply_frame,
               "{\"id\":" + std::to_string(id) + ",\"answer\":" + refusal_envelope("the call is too large") +
                   "}");
        return S_OK;
    }
    PageMessage page{label(), origin_of(source), top, text->substr(colon + 1)};
    wipe_string(*text);

    auto* executor = &m_app.executor();
    Responder responder(
        [executor, app = &m_app, own_label = label(), document = m_events.generation(), reply_frame,
         id](Answer answer) {
            auto detail =
                "{\"id\":" + std::to_string(id) + ",\"answer\":" + answer_envelope(std::move(answer)) + "}";
            auto deliver = [app, own_label, document, reply_frame, detail = std::move(detail)] {
                if (auto* window = static_cast<Webview2Window*>(app->find(own_label))) {
                    window->answer(document, reply_frame, detail);
                }
            };
            if (executor->on_window_thread()) {
                deliver();
            } else {
                executor->post(std::move(deliver));
            }
        },
        m_app.app_options().internal_error);
    handle_page_message(m_app, page, std::move(responder));
    // Decoded now; what the text carried lives on only in the decoded arguments, which are wiped in turn.
    wipe_string(page.body);
    return S_OK;
}

HRESULT Webview2Window::on_frame_created(ICoreWebView2FrameCreatedEventArgs* args) {
    ComPtr<ICoreWebView2Frame> frame;
    if (FAILED(args->get_Frame(frame.GetAddressOf())) || !frame) {
        return S_OK;
    }
    auto second = query<ICoreWebView2Frame2>(frame.Get(), IID_ICoreWebView2Frame2);
    if (!second) {
        return S_OK; // a frame this engine cannot talk to: its calls never arrive
    }
    auto& undo = m_frames[frame.Get()];
    auto* frame2 = second.Get();
    listen(undo, frame2, &ICoreWebView2Frame2::add_WebMessageReceived,
           &ICoreWebView2Frame2::remove_WebMessageReceived,
           IID_ICoreWebView2FrameWebMessageReceivedEventHandler, "a frame's message",
           [this](ICoreWebView2Frame* sender, ICoreWebView2WebMessageReceivedEventArgs* message) {
               auto from = query<ICoreWebView2Frame2>(sender, IID_ICoreWebView2Frame2);
               return from ? on_web_message(message, from.Get()) : S_OK;
           });
    listen(undo, frame.Get(), &ICoreWebView2Frame::add_Destroyed, &ICoreWebView2Frame::remove_Destroyed,
           IID_ICoreWebView2FrameDestroyedEventHandler, "a frame's end",
           [this, key = frame.Get()](ICoreWebView2Frame*, IUnknown*) {
               // Taken back later, outside the engine's event.
               m_app.executor().post([app = &m_app, own_label = label(), self = this, key] {
                   if (app->find(own_label) != self) {
                       return;
                   }
                   const auto found = self->m_frames.find(key);
                   if (found != self->m_frames.end()) {
                       auto handlers = std::move(found->second);
                       self->m_frames.erase(found);
                       for (auto& remove : handlers) {
                           remove();
                       }
                   }
               });
               return S_OK;
           });
    return S_OK;
}

HRESULT Webview2Window::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
    NewWindowRequest request{read_string(args, &ICoreWebView2NewWindowRequestedEventArgs::get_Uri),
                             std::nullopt, std::nullopt};
    ComPtr<ICoreWebView2WindowFeatures> features;
    if (SUCCEEDED(args->get_WindowFeatures(features.GetAddressOf())) && features) {
        BOOL has = FALSE;
        if (SUCCEEDED(features->get_HasSize(&has)) && has != FALSE) {
            UINT32 width = 0;
            UINT32 height = 0;
            (void)features->get_Width(&width);
            (void)features->get_Height(&height);
            request.size = Size{static_cast<int>(width), static_cast<int>(height)};
        }
        if (SUCCEEDED(features->get_HasPosition(&has)) && has != FALSE) {
            UINT32 left = 0;
            UINT32 top = 0;
            (void)features->get_Left(&left);
            (void)features->get_Top(&top);
            request.position = Point{static_cast<int>(left), static_cast<int>(top)};
        }
    }
    auto built = m_app.accept_new_window(*this, request);
    if (!built) {
        // Handled without a view: the engine opens no window of its own.
        (void)args->put_Handled(TRUE);
        return S_OK;
    }
    m_app.create_requested_window(std::move(*built), args);
    return S_OK;
}

HRESULT Webview2Window::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    (void)args->get_ProcessFailedKind(&kind);
    if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
        return S_OK; // the browser's own processes: not this page's renderer
    }
    RendererExit exit = RendererExit::crashed;
    if (auto second =
            query<ICoreWebView2ProcessFailedEventArgs2>(args, IID_ICoreWebView2ProcessFailedEventArgs2)) {
        COREWEBVIEW2_PROCESS_FAILED_REASON reason{};
        if (SUCCEEDED(second->get_Reason(&reason))) {
            if (reason == COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY) {
                exit = RendererExit::memory_limit;
            } else if (reason == COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED) {
                exit = RendererExit::killed;
            }
        }
    }
    // The document went with its renderer: what was sent to it goes with it.
    m_events.document_changed();
    handle_renderer_exit(exit);
    return S_OK;
}

HRESULT Webview2Window::on_permission(ICoreWebView2PermissionRequestedEventArgs* args) {
    // No page gets the camera, the microphone, the location or notifications, and the user is
    // never asked.
    (void)args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
    if (auto second = query<ICoreWebView2PermissionRequestedEventArgs2>(
            args, IID_ICoreWebView2PermissionRequestedEventArgs2)) {
        (void)second->put_Handled(TRUE);
    }
    return S_OK;
}

HRESULT Webview2Window::on_authentication(ICoreWebView2BasicAuthenticationRequestedEventArgs* args) {
    // No server gets a password through the engine's own prompt.
    (void)args->put_Cancel(TRUE);
    return S_OK;
}

HRESULT Webview2Window::on_certificate_error(ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
    const auto address =
        read_string(args, &ICoreWebView2ServerCertificateErrorDetectedEventArgs::get_RequestUri);
    ComPtr<ICoreWebView2Certificate> certificate;
    std::string pem;
    if (SUCCEEDED(args->get_ServerCertificate(certificate.GetAddressOf())) && certificate) {
        pem = read_string(certificate.Get(), &ICoreWebView2Certificate::ToPemEncoding);
    }
    const auto parsed = url::parse(address);
    const bool trusted = parsed && parsed->scheme == "https" && m_app.trusts(parsed->host, pem);
    (void)args->put_Action(trusted ? COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW
                                   : COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL);
    return S_OK;
}

HRESULT Webview2Window::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.GetAddressOf())) || !request) {
        return S_OK;
    }
    const auto address = read_string(request.Get(), &ICoreWebView2WebResourceRequest::get_Uri);
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
    (void)args->get_ResourceContext(&context);
    // Documents of the local origin load only where the navigation rules let them; everything else
    // of it only into a local document: a request without an Origin header would pass the engine's
    // own origin check.
    const bool allowed = is_local_asset_url(address) &&
                         (context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT || is_local_asset_url(url()));
    auto response = m_app.asset_response(allowed ? address : std::string());
    if (response) {
        (void)args->put_Response(response.Get());
    }
    return S_OK;
}

} // namespace dorvex::runtime::win32
