#include "engine_contexts.hpp"

#include "gtk_backend.hpp"
#include "runtime/asset_origin.hpp"

#include <future>
#include <mutex>
#include <sys/prctl.h>
#include <unistd.h>

namespace dorvex::runtime::gtk {
namespace {

// Where this engine build looks for its sandbox helpers (fixed when the engine was built).
constexpr const char* bubblewrap = "/usr/bin/bwrap";
constexpr const char* dbus_proxy = "/usr/bin/xdg-dbus-proxy";

bool probe_sandbox() {
    if (::access(bubblewrap, X_OK) != 0 || ::access(dbus_proxy, X_OK) != 0) {
        return false;
    }
    // The launcher alone says whether it may make the namespaces here (user namespaces switched off,
    // or refused inside a container): the engine would fail to start a web process otherwise.
    const char* argv[] = {bubblewrap,      "--ro-bind",         "/",         "/",
                          "--unshare-all", "--die-with-parent", "/bin/true", nullptr};
    gint status = -1;
    GError* error = nullptr;
    const auto spawned =
        g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                     nullptr, nullptr, nullptr, nullptr, &status, &error);
    g_clear_error(&error);
    return spawned != FALSE && g_spawn_check_wait_status(status, nullptr) != FALSE;
}

// A download would be saved silently into the user's Downloads folder, past the save dialog and the
// access rules; the policy handlers refuse downloads, and any that starts anyway is cancelled before
// it has a destination.
void refuse_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                         g_signal_connect(download, "decide-destination",
                                          G_CALLBACK(+[](WebKitDownload* d, gchar*, gpointer) -> gboolean {
                                              webkit_download_cancel(d);
                                              return TRUE;
                                          }),
                                          nullptr);
                         webkit_download_cancel(download);
                     }),
                     nullptr);
}

void serve_local_origin(WebKitWebContext* context, GtkApp& app) {
    const std::string scheme(asset_scheme);
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(),
        [](WebKitURISchemeRequest* request, gpointer self) {
            static_cast<GtkApp*>(self)->serve_asset(request);
        },
        &app, nullptr);
    // Local: no http(s) page may load, fetch or frame it. Secure: its pages are secure contexts.
    // CORS-enabled: its own module scripts and style sheets load with cross-origin mode.
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// The launcher's answer, looked for once per process: started early on a thread of its own, so
// that the few milliseconds bwrap takes pass while the window thread builds the engine.
struct SandboxProbe {
    std::mutex lock;
    std::shared_future<bool> answer;
};

SandboxProbe& sandbox_probe() {
    static SandboxProbe probe;
    return probe;
}

std::shared_future<bool> sandbox_answer() {
    auto& probe = sandbox_probe();
    const std::lock_guard guard(probe.lock);
    if (!probe.answer.valid()) {
        try {
            probe.answer = std::async(std::launch::async, probe_sandbox).share();
        } catch (const std::system_error&) {
            // No thread to be had: the same check, on the caller's thread.
            std::promise<bool> here;
            here.set_value(probe_sandbox());
            probe.answer = here.get_future().share();
        }
    }
    return probe.answer;
}

} // namespace

void start_sandbox_probe() {
    (void)sandbox_answer();
}

bool engine_sandbox_available() {
    static const bool available = sandbox_answer().get();
    return available;
}

WebKitWebContext* make_engine_context(GtkApp& app, ViewKind kind) {
    // Local storage, IndexedDB, cache storage, service workers, the HTTP cache, cookies and HSTS
    // live in memory only and go with the context: nothing a page stores outlives the program.
    auto* data = webkit_website_data_manager_new_ephemeral();
    // The server signs in with tickets; the engine keeps no HTTP credentials either way.
    webkit_website_data_manager_set_persistent_credential_storage_enabled(data, FALSE);
    webkit_website_data_manager_set_itp_enabled(data, FALSE);
    auto* context =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
    g_object_unref(data);
    if (const auto& folder = app.options().web_process_extensions; !folder.empty()) {
        webkit_web_context_set_web_extensions_directory(context, folder.c_str());
        // The web processes harden themselves as this process is hardened: a release build is not
        // dumpable, a development build stays open to a debugger.
        const bool harden = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
        webkit_web_context_set_web_extensions_initialization_user_data(
            context, g_variant_new_boolean(harden ? TRUE : FALSE));
        if (engine_sandbox_available()) {
            webkit_web_context_add_path_to_sandbox(context, folder.c_str(), TRUE);
        }
    }
    if (engine_sandbox_available()) {
        webkit_web_context_set_sandbox_enabled(context, TRUE);
    }
    refuse_downloads(context);
    if (kind == ViewKind::local) {
        serve_local_origin(context, app);
        // One page, shown now and then: no cache worth keeping for it.
        webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    }
    return context;
}

void clear_website_data(WebKitWebContext* context) {
    auto* data = webkit_web_context_get_website_data_manager(context);
    webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, nullptr, nullptr);
}

} // namespace dorvex::runtime::gtk
