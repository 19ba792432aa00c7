#pragma once

// The GTK 3 + WebKitGTK backend's classes, shared by its source files.

#include "engine_contexts.hpp"
#include "gtk_executor.hpp"
#include "runtime/app.hpp"
#include "runtime/document_events.hpp"
#include "runtime/gtk/gtk_app.hpp"

#include <gtk/gtk.h>
#include <map>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace dorvex::runtime::gtk {

class GtkApp;

// A GtkWindow holding one WebKitWebView at a time. Each view has a user content manager of its own,
// so that a bridge message always names the web view (and label) it came from. A window of its own
// (not opened by a page) swaps its view when it goes between the local page and web pages: each
// kind of page is shown by a view in its own engine context, the window and its state stay.
class GtkWebviewWindow final : public WebviewWindow {
public:
    // `related` is the opener's view for windows built for a page's new-window request.
    GtkWebviewWindow(GtkApp& app, WindowOptions options, WebKitWebView* related);
    GtkWebviewWindow(const GtkWebviewWindow&) = delete;
    GtkWebviewWindow& operator=(const GtkWebviewWindow&) = delete;
    ~GtkWebviewWindow() override;

    [[nodiscard]] GtkWindow* native_window() const { return m_window; }
    [[nodiscard]] WebKitWebView* view() const { return m_view; }
    [[nodiscard]] GtkApp& app() const { return m_app; }

    // Shows the window; for windows built for a new-window request, once the engine tells the
    // requested geometry.
    void show();

    // The handlers of the engine's and the window system's signals (gtk_window_events.cpp), called
    // by the signals' trampolines (gtk_signal_trampolines.cpp) on the window thread.
    void connect_window_signals();
    void connect_view_signals();
    void on_bridge_message(JSCValue* message, WebKitScriptMessageReply* reply);
    // A top document's glue has started, in this window's content manager: every window whose
    // document waits for its token gets it now (pages opened by a page may send through their
    // opener's content manager).
    void on_document_started();
    // Hands the committed document its token unless that was done already.
    void identify_if_pending();
    // False when the decision is not this handler's (new-window actions go to "create").
    bool on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    void on_load_changed(WebKitLoadEvent event);
    void on_load_failed(const char* failing_uri, const GError* error);
    bool on_tls_failure(const char* failing_uri, GTlsCertificate* certificate, GTlsCertificateFlags errors);
    void on_web_process_terminated(WebKitWebProcessTerminationReason reason);
    GtkWidget* on_create(WebKitNavigationAction* action);
    void on_ready_to_show();
    void on_page_close();
    void on_close_requested();
    // Deletes this object (the app forgets the window).
    void on_destroyed();
    void remember_press(const GdkEventButton* event);
    [[nodiscard]] bool context_menus_enabled() const { return m_context_menus_enabled; }
    [[nodiscard]] const std::string& token() const { return m_token; }
    // Whether the view may show this address at all: the local view only the local origin (and
    // empty documents), a web view anything else.
    [[nodiscard]] bool view_admits(const std::string& address) const;
    // Whether the window shows the local page, in the local view, as its committed document: the
    // only case in which a call may come from the local origin.
    [[nodiscard]] bool shows_local_page() const;

protected:
    std::string url_impl() const override;
    result<> navigate_impl(const std::string& address) override;
    result<> reload_impl() override;
    result<> unminimize_impl() override;
    result<> set_focus_impl() override;
    result<> set_focus_with_token_impl(const std::string& activation_token) override;
    result<> minimize_impl() override;
    result<> toggle_maximize_impl() override;
    bool is_maximized_impl() const override;
    result<> start_dragging_impl() override;
    result<> emit_impl(const std::string& event, const dorvex::json& payload) override;
    void set_context_menus_enabled_impl(bool enabled) override { m_context_menus_enabled = enabled; }
    bool set_accelerator_keys_enabled_impl(bool) override { return false; }

private:
    // Builds the view of this kind (related to `related` when given) and puts it into the window.
    void build_view(ViewKind kind, WebKitWebView* related);
    // Replaces the view by one of the other kind; the old view's document and processes go.
    void switch_view(ViewKind kind);
    void drop_view();
    void send_event(const std::string& event, const dorvex::json& payload);
    // Hands the committed top document its window's token (see the bridge scripts).
    void identify_page();
    void page_identified(unsigned generation);
    // The current document goes (another committed, renderer gone): events wait for the next one.
    void page_changing();
    void navigation_requested();
    void navigation_refused();
    // The engine's navigation to this address was refused by the rules.
    void navigation_refused_at(const std::string& address);

    GtkApp& m_app;
    GtkWindow* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    WebKitUserContentManager* m_content = nullptr;
    ViewKind m_kind = ViewKind::web;
    // Windows opened by a page share their opener's web process and stay web views.
    bool m_switches_views = false;
    GdkEvent* m_last_press = nullptr;
    std::string m_token;
    bool m_shown = false;
    // The engine's own default, as on every backend: shown until the shell turns them off.
    bool m_context_menus_enabled = true;
    // A load refused for a certificate that is then trusted is being tried again.
    bool m_tls_retry = false;

    // Per load: whether it failed already (the engine still reports it finished) and whether the
    // committed document still waits for its token.
    bool m_load_failed = false;
    bool m_identify_pending = false;
    int m_http_status = 0;
    std::string m_committed_uri;
    // The address the shell last asked for, until a document commits; tried once more when the
    // engine cancels it on its own.
    std::string m_requested_uri;
    bool m_requested_retried = false;
    // The page to bring back when a reload follows a renderer's end.
    std::string m_restore_uri;
    // The current document's events, held while it cannot take them.
    DocumentEvents m_events;
};

class GtkApp final : public App {
public:
    GtkApp(GtkAppOptions options, std::vector<GTlsCertificate*> trusted);
    GtkApp(const GtkApp&) = delete;
    GtkApp& operator=(const GtkApp&) = delete;
    ~GtkApp() override;

    // The engine context for views of this kind, made when first needed: each context starts a
    // network process of its own.
    [[nodiscard]] WebKitWebContext* context(ViewKind kind);
    // The local context goes once no view of it is left, and its processes with it; the next local
    // page gets a fresh one.
    void release_local_context() { g_clear_object(&m_local_context); }
    [[nodiscard]] const GtkAppOptions& options() const { return m_options; }
    [[nodiscard]] GtkExecutor& gtk_executor() { return static_cast<GtkExecutor&>(executor()); }

    // Whether a certificate that failed verification is one of ours for this host; if so it is
    // allowed for the host from now on (tls_trust.cpp).
    bool trust_for_host(GTlsCertificate* certificate, const std::string& host);

    // The window whose page carries this bridge token, or null.
    [[nodiscard]] GtkWebviewWindow* find_by_token(const std::string& token);
    void register_token(const std::string& token, GtkWebviewWindow* window) { m_tokens[token] = window; }
    // Every window whose committed document waits for its token gets it.
    void identify_pending_pages();
    void forget_token(const std::string& token) { m_tokens.erase(token); }

    // Builds a window for a page's new-window request that the runtime accepted (its options came
    // from accept_new_window) and returns its view.
    WebKitWebView* create_related_window(WindowOptions options, WebKitWebView* opener);

    // Answers a request to the local asset origin from the embedded files.
    void serve_asset(WebKitURISchemeRequest* request);

    // From the "destroy" signal handler (window thread).
    void window_destroyed(const std::string& label);

    // The windows' icon from the assets, read once; null when there is none (gtk_window_icon.cpp).
    [[nodiscard]] GdkPixbuf* window_icon();

protected:
    result<int> run_impl(std::function<result<>(App&)> setup) override;
    result<std::unique_ptr<WebviewWindow>> create_window_impl(WindowOptions options) override;
    void show_impl(WebviewWindow& window) override;
    result<> destroy_impl(WebviewWindow& window) override;
    void ask_yes_no_impl(WebviewWindow* owner, YesNoQuestion question,
                         std::move_only_function<void(YesNoAnswer)> answered) override;
    void save_dialog_impl(WebviewWindow* owner, SaveDialogOptions options,
                          std::move_only_function<void(SaveDialogResult)> chosen) override;
    void exit_impl(int code) override;
    void restart_impl() override;

private:
    void quit_loop();

    GtkAppOptions m_options;
    std::vector<GTlsCertificate*> m_trusted;
    std::vector<GTlsCertificate*> m_allowed;
    std::map<std::string, GtkWebviewWindow*> m_tokens;
    GdkPixbuf* m_icon = nullptr;
    bool m_icon_read = false;
    WebKitWebContext* m_web_context = nullptr;
    WebKitWebContext* m_local_context = nullptr;
    bool m_in_loop = false;
    bool m_quit_requested = false;
    int m_exit_code = 0;
};

// Maps the engine's load errors onto the web-error kinds (load_errors.cpp).
[[nodiscard]] WebError web_error_from(const GError* error);
[[nodiscard]] WebError web_error_from(GTlsCertificateFlags flags);

// The GTK form of a save dialog's file pattern: "*.*" shows every file, and an extension matches
// whatever its letter case (gtk_dialogs.cpp).
[[nodiscard]] std::string file_filter_pattern(const std::string& pattern);

// Runs a save dialog (gtk_dialogs.cpp).
void show_save_dialog(GtkWindow* owner, SaveDialogOptions options,
                      std::move_only_function<void(SaveDialogResult)> chosen);
void show_yes_no(GtkWindow* owner, const YesNoQuestion& question,
                 std::move_only_function<void(YesNoAnswer)> answered);
// Cancels the save dialogs still open, so that the threads waiting on them go on (loop end).
void cancel_open_dialogs();

} // namespace dorvex::runtime::gtk
