// The floor of the start-up benchmark: the least a WebKitGTK program does to show Dorvex's embedded
// sign-in page and answer its bridge calls. It serves the same embedded files at the same custom
// scheme, in a window of the same shape, with a page bridge that answers every call at once: the
// sign-in page's own calls with fixed values of the shape Dorvex gives when no server answers (so
// that the page draws the same screen), everything else with null. Whatever Dorvex spends beyond
// this program is the shell's own cost.
//
//   bare_webview [--roundtrip CALLS | --print BODY] [--style CSS] [--like-shell on] [address]
//                                                    default address: dorvex://localhost/public.html
//
// With --roundtrip it times CALLS bridge calls from the page once the page has settled, prints the
// figures as one JSON line and ends. With --print it runs BODY (the body of an async function) in
// the page once it has settled, prints what it returns and ends. --style adds a user style sheet,
// which the page-cost benchmark uses to leave parts of the page out. --like-shell on gives the engine
// the settings Dorvex gives its sign-in page's context (the engine's sandbox where its helpers are
// installed, website data in memory only, the document viewer's cache model) and the engine's
// compositing mode told before it starts where there is no GPU, so that the two differ in the shell
// alone; without it the engine runs with its own defaults.

#include "assets/embedded_assets.hpp"
#include "roundtrip_script.hpp"
#include "runtime/asset_origin.hpp"
#include "runtime/gtk/compositing.hpp"

#include <cstdio>
#include <cstdlib>
#include <gtk/gtk.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <webkit2/webkit2.h>

namespace {

using dorvex::runtime::AssetSource;

// Calls go to the native side and come back resolved with null; listeners are kept and never called.
constexpr const char* bridge_script = R"JS((() => {
  const handler = window.webkit.messageHandlers.bare;
  const send = (body) => handler.postMessage(JSON.stringify(body)).then((text) => JSON.parse(String(text)));
  const windowOperation = (op) => send({ kind: "window", op });
  window.dorvexShell = Object.freeze({
    invoke: (cmd, args) => send({ kind: "invoke", cmd: String(cmd), args: args === undefined ? {} : args }),
    listen: (event) => { send({ kind: "listen", event: String(event) }); return () => {}; },
    minimize: () => windowOperation("minimize"),
    toggleMaximize: () => windowOperation("toggleMaximize"),
    close: () => windowOperation("close"),
    isMaximized: () => windowOperation("isMaximized"),
    startDragging: () => windowOperation("startDragging"),
  });
})();)JS";

void finish(WebKitURISchemeRequest* request, std::string bytes, const std::string& type, int status) {
    auto* owned = new std::string(std::move(bytes));
    auto* data = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
    auto* stream = g_memory_input_stream_new_from_bytes(data);
    auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "dorvex://localhost");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(data);
}

void serve(WebKitURISchemeRequest* request, gpointer source) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto asset = (*static_cast<AssetSource*>(source))(path != nullptr ? path : "");
    if (!asset) {
        finish(request, "", "text/plain", 404);
        return;
    }
    finish(request, std::move(asset->bytes), std::string(asset->content_type), 200);
}

struct Canned {
    std::string_view call;
    const char* answer;
};
constexpr Canned canned[] = {
    {R"("cmd":"shell_info")", R"({"version":"0.0.0","deviceName":"bench"})"},
    {R"("cmd":"shell_saved_login")", R"("")"},
    {R"("cmd":"shell_update_state")", R"({"phase":"none","version":null,"percent":null})"},
    {R"("cmd":"shell_server_status")", "false"},
};

gboolean answer(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
    char* body = jsc_value_to_string(message);
    const std::string_view call(body != nullptr ? body : "");
    const char* text = "null";
    for (const auto& entry : canned) {
        if (call.find(entry.call) != std::string_view::npos) {
            text = entry.answer;
        }
    }
    g_free(body);
    auto* value = jsc_value_new_string(jsc_value_get_context(message), text);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    return TRUE;
}

struct Roundtrip {
    WebKitWebView* view = nullptr;
    int calls = 0;
    std::string print;
    bool started = false;
};

void print_figures(GObject* view, GAsyncResult* outcome, gpointer) {
    GError* error = nullptr;
    if (auto* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), outcome, &error)) {
        char* text = jsc_value_to_string(value);
        std::printf("%s\n", text);
        g_free(text);
        g_object_unref(value);
    } else {
        std::fprintf(stderr, "bare_webview: %s\n", error->message);
        g_clear_error(&error);
    }
    gtk_main_quit();
}

gboolean measure(gpointer data) {
    auto* run = static_cast<Roundtrip*>(data);
    const auto inner = run->print.empty() ? dorvex::bench::roundtrip_script(run->calls) : run->print;
    const auto body = "return JSON.stringify(await (async () => {" + inner + "})());";
    webkit_web_view_call_async_javascript_function(run->view, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                   nullptr, print_figures, nullptr);
    return G_SOURCE_REMOVE;
}

// The page's own start-up calls settle for a second before the measurement.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* run = static_cast<Roundtrip*>(data);
    if (event == WEBKIT_LOAD_FINISHED && !run->started) {
        run->started = true;
        g_timeout_add(1000, measure, run);
    }
}

} // namespace

int main(int argc, char** argv) {
    Roundtrip roundtrip;
    std::string style;
    bool like_shell = false;
    int next = 1;
    for (; next + 1 < argc; next += 2) {
        const std::string_view option(argv[next]);
        if (option == "--roundtrip") {
            roundtrip.calls = std::atoi(argv[next + 1]);
        } else if (option == "--print") {
            roundtrip.print = argv[next + 1];
        } else if (option == "--style") {
            style = argv[next + 1];
        } else if (option == "--like-shell") {
            like_shell = std::string_view(argv[next + 1]) == "on";
        } else {
            break;
        }
    }
    const char* address = argc > next ? argv[next] : "dorvex://localhost/public.html";
    if (like_shell) {
        // Before GTK starts any thread, as Dorvex does first thing.
        dorvex::runtime::gtk::tell_engine_where_compositing_is_off();
    }
    gtk_init(&argc, &argv);

    AssetSource source = dorvex::assets::embedded_asset_source();
    WebKitWebContext* context = nullptr;
    if (like_shell) {
        auto* data = webkit_website_data_manager_new_ephemeral();
        webkit_website_data_manager_set_persistent_credential_storage_enabled(data, FALSE);
        webkit_website_data_manager_set_itp_enabled(data, FALSE);
        context =
            WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
        g_object_unref(data);
        if (::access("/usr/bin/bwrap", X_OK) == 0 && ::access("/usr/bin/xdg-dbus-proxy", X_OK) == 0) {
            webkit_web_context_set_sandbox_enabled(context, TRUE);
        }
        webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    } else {
        context = webkit_web_context_new();
    }
    webkit_web_context_register_uri_scheme(context, "dorvex", serve, &source, nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_local(security, "dorvex");
    webkit_security_manager_register_uri_scheme_as_secure(security, "dorvex");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "dorvex");

    auto* content = webkit_user_content_manager_new();
    auto* script = webkit_user_script_new(bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    if (!style.empty()) {
        auto* sheet = webkit_user_style_sheet_new(style.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_STYLE_LEVEL_AUTHOR, nullptr, nullptr);
        webkit_user_content_manager_add_style_sheet(content, sheet);
        webkit_user_style_sheet_unref(sheet);
    }
    g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(answer), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);

    // The same engine settings as Dorvex, so that the floor differs from it only in the shell.
    auto* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     dorvex::runtime::gtk::compositing_for_this_machine()
                                                         ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                         : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    auto* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                     content, "settings", settings, nullptr));
    g_object_unref(settings);
    const GdkRGBA background{0x1c / 255.0, 0x19 / 255.0, 0x17 / 255.0, 1.0};
    webkit_web_view_set_background_color(view, &background);

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, "bare");
    gtk_window_set_default_size(window, 1280, 800);
    gtk_window_set_decorated(window, FALSE);
    gtk_window_maximize(window);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    if (roundtrip.calls > 0 || !roundtrip.print.empty()) {
        roundtrip.view = view;
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &roundtrip);
    }
    webkit_web_view_load_uri(view, address);
    gtk_widget_show_all(GTK_WIDGET(window));
    gtk_main();
    g_object_unref(context);
    g_object_unref(content);
    return 0;
}
