// What the engine's and the window system's signals report, handled for this window: the bridge's
// messages, the navigation policy, loads and their failures, the renderer's end and new windows.
// The C callbacks that call these live in gtk_signal_trampolines.cpp.

#include "base/secret.hpp"
#include "base/url.hpp"
#include "bridge_scripts.hpp"
#include "gtk_backend.hpp"
#include "runtime/asset_origin.hpp"
#include "runtime/bridge.hpp"
#include "runtime/page_bridge.hpp"

namespace dorvex::runtime::gtk {
namespace {

std::string take_string(JSCValue* object, const char* name) {
    std::string out;
    if (auto* value = jsc_value_object_get_property(object, name)) {
        if (jsc_value_is_string(value) != FALSE) {
            char* text = jsc_value_to_string(value);
            out = text != nullptr ? text : "";
            // A call's text may carry a password: the engine's copy is wiped before it is freed.
            if (text != nullptr) {
                dorvex::wipe_bytes(text, out.size());
            }
            g_free(text);
        }
        g_object_unref(value);
    }
    return out;
}

bool take_true(JSCValue* object, const char* name) {
    bool out = false;
    if (auto* value = jsc_value_object_get_property(object, name)) {
        out = jsc_value_is_boolean(value) != FALSE && jsc_value_to_boolean(value) != FALSE;
        g_object_unref(value);
    }
    return out;
}

// Hands the answer to the page's promise, on the window thread.
void deliver_answer(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
    auto* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
}

// Whether the answer asks to be saved rather than shown.
bool is_attachment(WebKitURIResponse* response) {
    auto* headers = webkit_uri_response_get_http_headers(response);
    const char* disposition =
        headers != nullptr ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    if (disposition == nullptr) {
        return false;
    }
    while (g_ascii_isspace(*disposition)) {
        ++disposition;
    }
    return g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

// The engine cannot tell a frame's navigation from the top document's before the answer arrives:
// the navigation is let through when either rule admits it, and the answer is then checked
// against the rule for the frame it is really for. An answer that would become a download is
// refused: the server's pages save files through the shell's own command.
bool decide_response(GtkWebviewWindow& window, WebKitResponsePolicyDecision* decision) {
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
    const std::string address = uri != nullptr ? uri : "";
    if (webkit_response_policy_decision_is_mime_type_supported(decision) == FALSE ||
        is_attachment(webkit_response_policy_decision_get_response(decision))) {
        return false;
    }
    if (!window.view_admits(address)) {
        return false;
    }
    if (webkit_response_policy_decision_is_main_frame_main_resource(decision) != FALSE) {
        if (window.handle_navigation(address) == Decision::allow) {
            return true;
        }
        // The top document's answer is refused: whatever the shell asked for ends here unshown.
        window.navigation_lost();
        return false;
    }
    return window.handle_frame_navigation(address) == Decision::allow;
}

} // namespace

bool GtkWebviewWindow::on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    bool allowed = false;
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string address = uri != nullptr ? uri : "";
        // The local view shows only the local origin and web views never show it, whichever frame
        // asks.
        allowed = view_admits(address) && (handle_navigation(address) == Decision::allow ||
                                           handle_frame_navigation(address) == Decision::allow);
        if (!allowed) {
            navigation_refused_at(address);
        }
        break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        allowed = decide_response(*this, WEBKIT_RESPONSE_POLICY_DECISION(decision));
        break;
    default:
        // New-window actions go on to the "create" signal, where the new-window rule decides.
        return false;
    }
    if (allowed) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
        navigation_refused();
    }
    return true;
}

void GtkWebviewWindow::on_bridge_message(JSCValue* message, WebKitScriptMessageReply* reply) {
    auto refuse = [&](const char* why) {
        auto* value = jsc_value_new_string(jsc_value_get_context(message), refusal_envelope(why).c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    };
    if (jsc_value_is_object(message) == FALSE) {
        refuse("malformed call");
        return;
    }
    // Only top documents carry a token; the token names the window, whichever content manager the
    // engine delivered the message to.
    if (!take_true(message, "top")) {
        refuse("calls from frames are not accepted");
        return;
    }
    auto* sender = m_app.find_by_token(take_string(message, "token"));
    if (sender == nullptr) {
        refuse("the calling page belongs to no window");
        return;
    }
    PageMessage page{sender->label(), take_string(message, "origin"), true, take_string(message, "body")};
    // Only the local view's processes ever show the local origin; a web process claiming it is
    // refused whatever its document says of itself.
    if (page.origin == asset_origin && !sender->shows_local_page()) {
        dorvex::wipe_string(page.body);
        refuse("the local origin is not shown in this view");
        return;
    }

    auto* executor = &m_app.gtk_executor();
    auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    webkit_script_message_reply_ref(reply);
    Responder responder(
        [executor, reply, context](Answer answer) {
            auto text = answer_envelope(std::move(answer));
            if (executor->on_window_thread()) {
                deliver_answer(reply, context, text);
            } else {
                executor->post(
                    [reply, context, text = std::move(text)] { deliver_answer(reply, context, text); });
            }
        },
        m_app.app_options().internal_error);
    // The call may close this very window; the app, the label and the engine objects held by the
    // responder outlive that, `this` does not.
    auto& app = m_app;
    g_object_ref(m_content);
    auto* content = m_content;
    handle_page_message(app, page, std::move(responder));
    // Decoded now; what the text carried lives on only in the decoded arguments, which are wiped in turn.
    dorvex::wipe_string(page.body);
    g_object_unref(content);
}

void GtkWebviewWindow::on_document_started() {
    m_app.identify_pending_pages();
}

void GtkWebviewWindow::on_load_changed(WebKitLoadEvent event) {
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        m_load_failed = false;
        m_http_status = 0;
        navigation_requested();
        handle_page_load(LoadPhase::started, url());
        break;
    case WEBKIT_LOAD_COMMITTED:
        m_committed_uri = url();
        m_requested_uri.clear();
        page_changing();
        // Handed over once the document's glue says it has started (or at the load's end).
        m_identify_pending = true;
        handle_page_load(LoadPhase::committed, m_committed_uri);
        if (auto* resource = webkit_web_view_get_main_resource(m_view)) {
            if (auto* response = webkit_web_resource_get_response(resource)) {
                const auto address = url::parse(url());
                if (address && (address->scheme == "http" || address->scheme == "https")) {
                    m_http_status = static_cast<int>(webkit_uri_response_get_status_code(response));
                }
            }
        }
        break;
    case WEBKIT_LOAD_FINISHED:
        // A document without the glue (or whose message was lost) is handed its token now.
        identify_if_pending();
        if (m_load_failed) {
            // The previous document stays after a failed load, and its bridge with it.
            navigation_refused();
            break;
        }
        {
            const auto status = m_http_status;
            handle_page_load(LoadPhase::finished, url());
            // The engine shows error answers as pages; the shell counts them as failed loads.
            if (status >= 400) {
                handle_load_failure({WebError::unknown, status});
            }
        }
        break;
    default:
        break;
    }
}

void GtkWebviewWindow::on_load_failed(const char* failing_uri, const GError* error) {
    if (m_load_failed || m_tls_retry) {
        return; // already reported as a TLS failure
    }
    // The engine sometimes cancels a navigation that the shell asked for while the previous page
    // is still busy, without starting another one. The shell's own request is then made once more,
    // so that a hand-over to the server is not lost.
    const bool cancelled =
        (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) ||
        (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED);
    if (cancelled && !m_requested_uri.empty() && failing_uri != nullptr && m_requested_uri == failing_uri &&
        !m_requested_retried) {
        m_requested_retried = true;
        m_app.with_window(label(), [address = m_requested_uri](WebviewWindow& base) {
            auto& window = static_cast<GtkWebviewWindow&>(base);
            if (window.m_requested_uri == address) {
                webkit_web_view_load_uri(window.view(), address.c_str());
            }
        });
        return;
    }
    m_load_failed = true;
    // A top-document navigation that the rule refuses got this far only as a frame's might have:
    // the engine tells the two apart only once an answer arrives, and this one never did. Nothing
    // of the page changed, so it is no failure of the page, and the shell's own navigation, if
    // any, is still on its way.
    if (failing_uri != nullptr && handle_navigation(failing_uri) == Decision::block) {
        return;
    }
    // A navigation of the shell given up here is lost; the load failure tells its watch so.
    m_requested_uri.clear();
    handle_load_failure({web_error_from(error), 0});
}

bool GtkWebviewWindow::on_tls_failure(const char* failing_uri, GTlsCertificate* certificate,
                                      GTlsCertificateFlags errors) {
    const std::string address = failing_uri != nullptr ? failing_uri : "";
    if (const auto parsed = url::parse(address); parsed && m_app.trust_for_host(certificate, parsed->host)) {
        // Loaded again once the engine has finished with the failed load; a load started inside
        // this signal can be swallowed by the failure's own end.
        m_tls_retry = true;
        m_app.with_window(label(), [address](WebviewWindow& base) {
            auto& window = static_cast<GtkWebviewWindow&>(base);
            window.m_tls_retry = false;
            if (!window.m_requested_uri.empty() && window.m_requested_uri != address) {
                return; // the shell has asked for another page meanwhile: that one stays
            }
            // A new attempt, which no request before it could have reached the server through
            // (the certificate was refused until now): the engine cancelling it on its own gets the
            // one retry of its own, whatever an earlier attempt used.
            window.m_requested_retried = false;
            webkit_web_view_load_uri(window.view(), address.c_str());
        });
        return true;
    }
    m_load_failed = true;
    // As in on_load_failed: a top-document navigation the rule refuses is no failure of the page.
    if (handle_navigation(address) == Decision::block) {
        return true;
    }
    handle_load_failure({web_error_from(errors), 0});
    return true;
}

void GtkWebviewWindow::on_web_process_terminated(WebKitWebProcessTerminationReason reason) {
    page_changing();
    m_restore_uri = m_committed_uri;
    RendererExit kind = RendererExit::other;
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        kind = RendererExit::crashed;
        break;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        kind = RendererExit::memory_limit;
        break;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        kind = RendererExit::killed;
        break;
    }
    // Reported a little later: a reload asked for inside the engine's own signal, or right after it,
    // starts a process that does not get the user scripts, and the page would come back without
    // its bridge.
    m_app.with_window_after_settling(label(),
                                     [kind](WebviewWindow& window) { window.handle_renderer_exit(kind); });
}

GtkWidget* GtkWebviewWindow::on_create(WebKitNavigationAction* action) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The requested size and position are only known once the engine has read the window features
    // ("ready-to-show"); the new window applies them then.
    const NewWindowRequest request{uri != nullptr ? uri : "", std::nullopt, std::nullopt};
    auto built = m_app.accept_new_window(*this, request);
    if (!built) {
        return nullptr;
    }
    auto* view = m_app.create_related_window(std::move(*built), m_view);
    return view != nullptr ? GTK_WIDGET(view) : nullptr;
}

void GtkWebviewWindow::on_ready_to_show() {
    auto* properties = webkit_web_view_get_window_properties(m_view);
    GdkRectangle geometry{};
    webkit_window_properties_get_geometry(properties, &geometry);
    if (geometry.width > 0 && geometry.height > 0) {
        gtk_window_resize(m_window, geometry.width, geometry.height);
    }
    if (geometry.x != 0 || geometry.y != 0) {
        gtk_window_move(m_window, geometry.x, geometry.y);
    }
    show();
}

void GtkWebviewWindow::on_page_close() {
    // `window.close()` from the page asks like the close button does. Carried over, so that the
    // window is not torn down inside the engine's own signal.
    auto& app = m_app;
    app.executor().post([&app, label = label()] { (void)app.request_close(label); });
}

void GtkWebviewWindow::on_close_requested() {
    m_app.handle_close_request(*this);
}

void GtkWebviewWindow::on_destroyed() {
    // The label is copied first: forgetting the window deletes this object, and its label with it.
    const auto label = this->label();
    m_app.window_destroyed(label);
}

} // namespace dorvex::runtime::gtk
