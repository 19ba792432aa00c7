#include "runtime/gtk/gtk_app.hpp"

#include "base/url.hpp"
#include "engine_contexts.hpp"
#include "gtk_backend.hpp"
#include "runtime/asset_origin.hpp"
#include "runtime/certificate_blocks.hpp"

namespace dorvex::runtime::gtk {
namespace {

// The development certificates, one GTlsCertificate per PEM block.
std::vector<GTlsCertificate*> parse_certificates(const std::string& pem) {
    std::vector<GTlsCertificate*> out;
    for (const auto& block : certificate_blocks(pem)) {
        GError* error = nullptr;
        if (auto* certificate = g_tls_certificate_new_from_pem(block.c_str(), -1, &error)) {
            out.push_back(certificate);
        } else {
            g_clear_error(&error);
        }
    }
    return out;
}

// The engine treats requests of a page to its own custom-scheme origin as cross-origin ones; the
// answers say that this origin, and only this one, may read them.
void allow_own_origin(WebKitURISchemeResponse* response, const char* content_type) {
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The engine takes the type from these headers once they are set.
    soup_message_headers_append(headers, "Content-Type", content_type);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(asset_origin).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
}

void finish_with_status(WebKitURISchemeRequest* request, int status, const char* reason) {
    static constexpr char body[] = "";
    auto* stream = g_memory_input_stream_new_from_data(body, 0, nullptr);
    auto* response = webkit_uri_scheme_response_new(stream, 0);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
    webkit_uri_scheme_response_set_content_type(response, "text/plain");
    allow_own_origin(response, "text/plain");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

} // namespace

GtkApp::GtkApp(GtkAppOptions options, std::vector<GTlsCertificate*> trusted)
    : App(std::make_unique<GtkExecutor>()), m_options(std::move(options)), m_trusted(std::move(trusted)) {}

GtkApp::~GtkApp() {
    gtk_executor().stop_posting();
    gtk_executor().join_workers();
    // Windows left over (an app that never ran its loop) go before the context they use.
    destroy_all_windows();
    for (auto* certificate : m_trusted) {
        g_object_unref(certificate);
    }
    for (auto* certificate : m_allowed) {
        g_object_unref(certificate);
    }
    g_clear_object(&m_icon);
    g_clear_object(&m_web_context);
    g_clear_object(&m_local_context);
}

void GtkApp::serve_asset(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const auto address = url::parse(uri != nullptr ? uri : "");
    if (!address || address->host != asset_scheme_host || !assets()) {
        finish_with_status(request, 404, "Not Found");
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::optional<Asset> asset;
    try {
        asset = assets()(path != nullptr ? path : "");
    } catch (...) {
        asset.reset();
    }
    if (!asset) {
        finish_with_status(request, 404, "Not Found");
        return;
    }
    auto* owned = new std::string(std::move(asset->bytes));
    auto* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
    auto* stream = g_memory_input_stream_new_from_bytes(bytes);
    auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    const std::string type(asset->content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    allow_own_origin(response, type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

WebKitWebContext* GtkApp::context(ViewKind kind) {
    auto*& context = kind == ViewKind::local ? m_local_context : m_web_context;
    if (context == nullptr) {
        context = make_engine_context(*this, kind);
    }
    return context;
}

GtkWebviewWindow* GtkApp::find_by_token(const std::string& token) {
    const auto found = m_tokens.find(token);
    return found == m_tokens.end() ? nullptr : found->second;
}

void GtkApp::identify_pending_pages() {
    // The hand-over only asks the engine to run a script later: no window comes or goes meanwhile.
    for (const auto& [token, window] : m_tokens) {
        window->identify_if_pending();
    }
}

result<int> GtkApp::run_impl(std::function<result<>(App&)> setup) {
    if (!executor().on_window_thread()) {
        return fail(errc::refused, "the app must run on the thread that built it");
    }
    if (setup) {
        result<> done;
        try {
            done = setup(*this);
        } catch (...) {
            done = fail(errc::unknown, "the setup hook failed");
        }
        if (!done) {
            // No window is shown when start-up fails: whatever setup built goes again.
            gtk_executor().stop_posting();
            destroy_all_windows();
            return std::unexpected(done.error());
        }
    }
    if (!m_quit_requested && window_count() > 0) {
        m_in_loop = true;
        gtk_main();
        m_in_loop = false;
    }
    gtk_executor().stop_posting();
    cancel_open_dialogs();
    // Windows still open when the loop ends (those a page opened, after their opener went) close now.
    destroy_all_windows();
    loop_ended();
    gtk_executor().join_workers();
    return m_exit_code;
}

void GtkApp::quit_loop() {
    m_quit_requested = true;
    if (m_in_loop) {
        gtk_main_quit();
        m_in_loop = false;
    }
}

void GtkApp::exit_impl(int code) {
    if (!m_quit_requested) {
        m_exit_code = code;
    }
    quit_loop();
}

void GtkApp::restart_impl() {
    exit_impl(0);
}

result<std::unique_ptr<WebviewWindow>> GtkApp::create_window_impl(WindowOptions options) {
    return std::make_unique<GtkWebviewWindow>(*this, std::move(options), nullptr);
}

void GtkApp::show_impl(WebviewWindow& window) {
    static_cast<GtkWebviewWindow&>(window).show();
}

WebKitWebView* GtkApp::create_related_window(WindowOptions options, WebKitWebView* opener) {
    auto& window = adopt_and_prepare(std::make_unique<GtkWebviewWindow>(*this, std::move(options), opener));
    return static_cast<GtkWebviewWindow&>(window).view();
}

result<> GtkApp::destroy_impl(WebviewWindow& window) {
    auto& native = static_cast<GtkWebviewWindow&>(window);
    // The "destroy" handler forgets the window and tells the window-event handler.
    gtk_widget_destroy(GTK_WIDGET(native.native_window()));
    return {};
}

void GtkApp::window_destroyed(const std::string& label) {
    auto owned = window_gone(label);
    if (!owned) {
        return;
    }
    owned.reset();
    if (window_count() == 0) {
        quit_loop();
    }
}

void GtkApp::ask_yes_no_impl(WebviewWindow* owner, YesNoQuestion question,
                             std::move_only_function<void(YesNoAnswer)> answered) {
    auto* parent = owner != nullptr ? static_cast<GtkWebviewWindow*>(owner)->native_window() : nullptr;
    show_yes_no(parent, question, std::move(answered));
}

void GtkApp::save_dialog_impl(WebviewWindow* owner, SaveDialogOptions options,
                              std::move_only_function<void(SaveDialogResult)> chosen) {
    auto* parent = owner != nullptr ? static_cast<GtkWebviewWindow*>(owner)->native_window() : nullptr;
    show_save_dialog(parent, std::move(options), std::move(chosen));
}

result<std::unique_ptr<App>> make_gtk_app(GtkAppOptions options) {
    // Answered while the display opens and the engine starts, by the time the first context needs it.
    start_sandbox_probe();
    if (!options.application_id.empty()) {
        // Before GTK starts: the window class (X11) and application id (Wayland) come from it.
        g_set_prgname(options.application_id.c_str());
    }
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
        return fail(errc::unsupported, "cannot open the display");
    }
    auto trusted = parse_certificates(options.trusted_certificates);
    auto app = std::make_unique<GtkApp>(std::move(options), std::move(trusted));
    return std::unique_ptr<App>(std::move(app));
}

} // namespace dorvex::runtime::gtk
