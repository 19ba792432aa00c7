// The C callbacks of the engine's and the window system's signals: each turns its arguments into a
// call of the window's own handler (gtk_window_events.cpp). No exception may unwind into GLib, so
// each catches everything, says so in one line and answers the engine safely.

#include "bridge_scripts.hpp"
#include "gtk_backend.hpp"
#include "runtime/dropped_error.hpp"

#include <string>

namespace dorvex::runtime::gtk {
namespace {

GtkWebviewWindow& self(gpointer data) {
    return *static_cast<GtkWebviewWindow*>(data);
}

gboolean script_message_signal(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer data) {
    try {
        self(data).on_bridge_message(message, reply);
    } catch (...) {
        report_dropped_error("the window's bridge message handler");
        webkit_script_message_reply_return_error_message(reply, "the shell could not take the call");
    }
    return TRUE;
}

void document_started_signal(WebKitUserContentManager*, JSCValue*, gpointer data) {
    try {
        self(data).on_document_started();
    } catch (...) {
        report_dropped_error("the window's document-start handler");
    }
}

gboolean decide_policy_signal(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer data) {
    try {
        return self(data).on_decide_policy(decision, type) ? TRUE : FALSE;
    } catch (...) {
        report_dropped_error("the window's navigation policy handler");
        webkit_policy_decision_ignore(decision);
        self(data).navigation_lost();
    }
    return TRUE;
}

void load_changed_signal(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    try {
        self(data).on_load_changed(event);
    } catch (...) {
        report_dropped_error("the window's load-changed handler");
    }
}

gboolean load_failed_signal(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                            gpointer data) {
    try {
        self(data).on_load_failed(failing_uri, error);
    } catch (...) {
        report_dropped_error("the window's load-failed handler");
    }
    return TRUE; // no engine error page: the shell's own recovery decides what is shown
}

gboolean tls_failed_signal(WebKitWebView*, gchar* failing_uri, GTlsCertificate* certificate,
                           GTlsCertificateFlags errors, gpointer data) {
    try {
        return self(data).on_tls_failure(failing_uri, certificate, errors) ? TRUE : FALSE;
    } catch (...) {
        report_dropped_error("the window's certificate-failure handler");
        return TRUE;
    }
}

void web_process_terminated_signal(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    try {
        self(data).on_web_process_terminated(reason);
    } catch (...) {
        report_dropped_error("the window's renderer-exit handler");
    }
}

GtkWidget* create_signal(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    try {
        return self(data).on_create(action);
    } catch (...) {
        report_dropped_error("the window's new-window handler");
        return nullptr;
    }
}

void ready_to_show_signal(WebKitWebView*, gpointer data) {
    try {
        self(data).on_ready_to_show();
    } catch (...) {
        report_dropped_error("the window's ready-to-show handler");
    }
}

void page_close_signal(WebKitWebView*, gpointer data) {
    try {
        self(data).on_page_close();
    } catch (...) {
        report_dropped_error("the page's close request");
    }
}

gboolean context_menu_signal(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                             gpointer data) {
    return self(data).context_menus_enabled() ? FALSE : TRUE;
}

// The server signs in with tickets, never with HTTP authentication: a request for credentials (a
// frame's 401, a proxy's 407, a client certificate) goes on without any, so that no page can raise
// a password box of the engine's own with a text it chose. Cancelling instead would stop the whole
// load; this way the answer is shown as it came.
gboolean authenticate_signal(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) {
    webkit_authentication_request_authenticate(request, nullptr);
    return TRUE;
}

gboolean button_press_signal(GtkWidget*, GdkEventButton* event, gpointer data) {
    try {
        self(data).remember_press(event);
    } catch (...) {
        report_dropped_error("the window's button-press handler");
    }
    return FALSE; // the page still gets the press
}

gboolean delete_signal(GtkWidget*, GdkEvent*, gpointer data) {
    try {
        self(data).on_close_requested();
    } catch (...) {
        report_dropped_error("the window's close request");
    }
    return TRUE; // the close guard destroys the window itself when it may go
}

void destroy_signal(GtkWidget*, gpointer data) {
    try {
        self(data).on_destroyed();
    } catch (...) {
        report_dropped_error("forgetting a destroyed window");
    }
}

} // namespace

void GtkWebviewWindow::connect_window_signals() {
    g_signal_connect(m_window, "delete-event", G_CALLBACK(delete_signal), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(destroy_signal), this);
}

void GtkWebviewWindow::connect_view_signals() {
    g_signal_connect(m_content,
                     (std::string("script-message-with-reply-received::") + bridge_handler).c_str(),
                     G_CALLBACK(script_message_signal), this);
    g_signal_connect(m_content, (std::string("script-message-received::") + started_handler).c_str(),
                     G_CALLBACK(document_started_signal), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(decide_policy_signal), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(load_changed_signal), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(load_failed_signal), this);
    g_signal_connect(m_view, "load-failed-with-tls-errors", G_CALLBACK(tls_failed_signal), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(web_process_terminated_signal), this);
    g_signal_connect(m_view, "create", G_CALLBACK(create_signal), this);
    g_signal_connect(m_view, "ready-to-show", G_CALLBACK(ready_to_show_signal), this);
    g_signal_connect(m_view, "close", G_CALLBACK(page_close_signal), this);
    g_signal_connect(m_view, "context-menu", G_CALLBACK(context_menu_signal), this);
    g_signal_connect(m_view, "button-press-event", G_CALLBACK(button_press_signal), this);
    g_signal_connect(m_view, "authenticate", G_CALLBACK(authenticate_signal), nullptr);
}

} // namespace dorvex::runtime::gtk
