// Preloaded into a program by `bench/webview-bench --trace`: writes a line "<event> <ns>" (the
// CLOCK_MONOTONIC time) to the file named by DORVEX_BENCH_TRACE_FILE at the steps every WebKitGTK
// program takes on its way to the first answered bridge call, and passes each call on unchanged.
// Both Dorvex and the floor go through these functions, so the same steps are timed the same way in
// each: the libraries loaded (the C library starting the program), main, GTK's start, the engine
// context, the first page asked for, the window shown, each process the engine starts, the engine's
// load events, each file the custom scheme serves, the first bridge message read and the first answer.

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

extern "C" {
struct _WebKitScriptMessageReply;
struct _JSCValue;
struct _WebKitWebView;
struct _WebKitWebContext;
struct _WebKitURISchemeRequest;
struct _WebKitURISchemeResponse;
struct _GtkWidget;
struct _GSubprocessLauncher;
struct _GSubprocess;
struct _GError;
struct _WebKitWebsiteDataManager;
}

namespace {

std::mutex g_lock;

long long now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void note(const std::string& event) {
    const long long at = now_ns();
    const char* file = std::getenv("DORVEX_BENCH_TRACE_FILE");
    if (file == nullptr) {
        return;
    }
    const std::string line = event + " " + std::to_string(at) + "\n";
    const std::lock_guard guard(g_lock);
    const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)write(fd, line.data(), line.size());
        close(fd);
    }
}

void note_once(std::atomic<bool>& done, const char* event) {
    if (!done.exchange(true)) {
        note(event);
    }
}

// The functions passed on, looked up once before main: a lookup made later takes the dynamic
// loader's lock and would wait for a library that another thread of the program is loading, which
// would time the probe instead of the program.
constexpr std::array wrapped{
    "BrotliDecoderCreateInstance",
    "BrotliDecoderDestroyInstance",
    "__libc_start_main",
    "curl_easy_init",
    "curl_url",
    "dlopen",
    "g_signal_connect_data",
    "g_spawn_sync",
    "g_subprocess_launcher_spawnv",
    "gdk_pixbuf_loader_new",
    "gtk_container_set_border_width",
    "gtk_css_provider_load_from_data",
    "gtk_init",
    "gtk_init_check",
    "gtk_main",
    "gtk_widget_show_all",
    "gtk_window_new",
    "gtk_window_set_icon",
    "jsc_value_is_object",
    "jsc_value_to_string",
    "webkit_script_message_reply_return_value",
    "webkit_settings_new",
    "webkit_settings_set_hardware_acceleration_policy",
    "webkit_uri_scheme_request_finish_with_response",
    "webkit_uri_scheme_request_get_path",
    "webkit_user_content_manager_new",
    "webkit_web_context_new",
    "webkit_web_context_register_uri_scheme",
    "webkit_web_view_call_async_javascript_function",
    "webkit_web_view_load_uri",
    "webkit_website_data_manager_new_ephemeral",
};
std::array<void*, wrapped.size()> g_next{};

__attribute__((constructor)) void look_up_wrapped() {
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        g_next[i] = dlsym(RTLD_NEXT, wrapped[i]);
    }
}

template <typename F> F real(const char* name) {
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        if (g_next[i] != nullptr && std::strcmp(wrapped[i], name) == 0) {
            return reinterpret_cast<F>(g_next[i]);
        }
    }
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using Main = int (*)(int, char**, char**);
Main g_main = nullptr;

int traced_main(int argc, char** argv, char** env) {
    note("main");
    return g_main(argc, argv, env);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int __libc_start_main(Main main, int argc, char** argv, void (*init)(),
                                                             void (*fini)(), void (*rtld_fini)(),
                                                             void* stack_end) {
    using Start = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
    // Only the program itself: the engine's processes inherit the preload.
    const char* self = argv != nullptr && argv[0] != nullptr ? std::strrchr(argv[0], '/') : nullptr;
    const std::string name =
        self != nullptr ? self + 1 : (argv != nullptr && argv[0] != nullptr ? argv[0] : "");
    if (name.rfind("WebKit", 0) == 0 || name == "bwrap" || name == "xdg-dbus-proxy") {
        unsetenv("DORVEX_BENCH_TRACE_FILE");
    } else {
        note("libraries_loaded");
    }
    g_main = main;
    return real<Start>("__libc_start_main")(traced_main, argc, argv, init, fini, rtld_fini, stack_end);
}

__attribute__((visibility("default"))) int gtk_init_check(int* argc, char*** argv) {
    static std::atomic<bool> once{false};
    note_once(once, "gtk_init");
    return real<int (*)(int*, char***)>("gtk_init_check")(argc, argv);
}

__attribute__((visibility("default"))) void gtk_init(int* argc, char*** argv) {
    static std::atomic<bool> once{false};
    note_once(once, "gtk_init");
    real<void (*)(int*, char***)>("gtk_init")(argc, argv);
}

__attribute__((visibility("default"))) _WebKitWebContext* webkit_web_context_new() {
    static std::atomic<bool> once{false};
    note_once(once, "context_new");
    return real<_WebKitWebContext* (*)()>("webkit_web_context_new")();
}

__attribute__((visibility("default"))) _WebKitWebsiteDataManager*
webkit_website_data_manager_new_ephemeral() {
    static std::atomic<bool> once{false};
    note_once(once, "context_new");
    return real<_WebKitWebsiteDataManager* (*)()>("webkit_website_data_manager_new_ephemeral")();
}

__attribute__((visibility("default"))) void webkit_web_context_register_uri_scheme(_WebKitWebContext* context,
                                                                                   const char* scheme,
                                                                                   void* callback, void* data,
                                                                                   void* destroy) {
    static std::atomic<bool> once{false};
    note_once(once, "context_made");
    real<void (*)(_WebKitWebContext*, const char*, void*, void*, void*)>(
        "webkit_web_context_register_uri_scheme")(context, scheme, callback, data, destroy);
}

__attribute__((visibility("default"))) void webkit_web_view_load_uri(_WebKitWebView* view, const char* uri) {
    static std::atomic<bool> once{false};
    if (!once.exchange(true)) {
        note("load_uri");
        using Connect = unsigned long (*)(void*, const char*, void*, void*, void*, int);
        auto on_load = +[](void*, int event, void*) {
            static const char* names[] = {"load_started", "load_redirected", "load_committed",
                                          "load_finished"};
            static std::atomic<int> seen{0};
            if (event >= 0 && event < 4 && (seen.fetch_or(1 << event) & (1 << event)) == 0) {
                note(names[event]);
            }
        };
        real<Connect>("g_signal_connect_data")(view, "load-changed", reinterpret_cast<void*>(on_load),
                                               nullptr, nullptr, 0);
    }
    real<void (*)(_WebKitWebView*, const char*)>("webkit_web_view_load_uri")(view, uri);
}

__attribute__((visibility("default"))) void gtk_widget_show_all(_GtkWidget* widget) {
    static std::atomic<bool> once{false};
    const bool first = !once.exchange(true);
    if (first) {
        note("show_all");
    }
    real<void (*)(_GtkWidget*)>("gtk_widget_show_all")(widget);
    if (first) {
        note("shown");
    }
}

__attribute__((visibility("default"))) void gtk_main() {
    note("gtk_main");
    real<void (*)()>("gtk_main")();
}

__attribute__((visibility("default"))) _GSubprocess*
g_subprocess_launcher_spawnv(_GSubprocessLauncher* launcher, const char* const* argv, _GError** error) {
    std::string name = "spawn";
    if (argv != nullptr && argv[0] != nullptr) {
        const char* base = std::strrchr(argv[0], '/');
        name += std::string("_") + (base != nullptr ? base + 1 : argv[0]);
        // Through the sandbox's launcher, the program it starts is named last.
        for (int i = 1; argv[i] != nullptr; ++i) {
            if (std::strstr(argv[i], "WebKit") != nullptr && std::strstr(argv[i], "Process") != nullptr) {
                const char* started = std::strrchr(argv[i], '/');
                name += std::string(":") + (started != nullptr ? started + 1 : argv[i]);
                break;
            }
        }
    }
    note(name);
    return real<_GSubprocess* (*)(_GSubprocessLauncher*, const char* const*, _GError**)>(
        "g_subprocess_launcher_spawnv")(launcher, argv, error);
}

__attribute__((visibility("default"))) void
webkit_uri_scheme_request_finish_with_response(_WebKitURISchemeRequest* request,
                                               _WebKitURISchemeResponse* response) {
    static std::atomic<int> served{0};
    if (served.fetch_add(1) < 12) {
        const char* path =
            real<const char* (*)(_WebKitURISchemeRequest*)>("webkit_uri_scheme_request_get_path")(request);
        note(std::string("served:") + (path != nullptr ? path : "?"));
    }
    real<void (*)(_WebKitURISchemeRequest*, _WebKitURISchemeResponse*)>(
        "webkit_uri_scheme_request_finish_with_response")(request, response);
}

// Dorvex hands each committed page its window's token this way.
__attribute__((visibility("default"))) void
webkit_web_view_call_async_javascript_function(_WebKitWebView* view, const char* body, long length,
                                               void* arguments, const char* world, const char* source,
                                               void* cancellable, void* callback, void* data) {
    static std::atomic<bool> once{false};
    note_once(once, "first_script_call");
    real<void (*)(_WebKitWebView*, const char*, long, void*, const char*, const char*, void*, void*, void*)>(
        "webkit_web_view_call_async_javascript_function")(view, body, length, arguments, world, source,
                                                          cancellable, callback, data);
}

// The first thing either program does with a bridge message.
__attribute__((visibility("default"))) int jsc_value_is_object(_JSCValue* value) {
    static std::atomic<bool> once{false};
    note_once(once, "first_message");
    return real<int (*)(_JSCValue*)>("jsc_value_is_object")(value);
}

__attribute__((visibility("default"))) char* jsc_value_to_string(_JSCValue* value) {
    static std::atomic<bool> once{false};
    note_once(once, "first_message");
    return real<char* (*)(_JSCValue*)>("jsc_value_to_string")(value);
}

__attribute__((visibility("default"))) void
webkit_script_message_reply_return_value(_WebKitScriptMessageReply* reply, _JSCValue* value) {
    static std::atomic<bool> once{false};
    note_once(once, "first_answer");
    real<void (*)(_WebKitScriptMessageReply*, _JSCValue*)>("webkit_script_message_reply_return_value")(reply,
                                                                                                       value);
}

// Finer steps of the window's and view's set-up.
__attribute__((visibility("default"))) void* webkit_user_content_manager_new() {
    static std::atomic<bool> once{false};
    note_once(once, "content_manager");
    return real<void* (*)()>("webkit_user_content_manager_new")();
}

__attribute__((visibility("default"))) _GtkWidget* gtk_window_new(int type) {
    static std::atomic<bool> once{false};
    note_once(once, "window_new");
    return real<_GtkWidget* (*)(int)>("gtk_window_new")(type);
}

__attribute__((visibility("default"))) void* webkit_settings_new() {
    static std::atomic<bool> once{false};
    note_once(once, "settings_new");
    return real<void* (*)()>("webkit_settings_new")();
}

__attribute__((visibility("default"))) void webkit_settings_set_hardware_acceleration_policy(void* settings,
                                                                                             int policy) {
    static std::atomic<bool> once{false};
    note_once(once, "compositing_chosen");
    real<void (*)(void*, int)>("webkit_settings_set_hardware_acceleration_policy")(settings, policy);
}

__attribute__((visibility("default"))) void* gdk_pixbuf_loader_new() {
    static std::atomic<bool> once{false};
    note_once(once, "icon_decode");
    return real<void* (*)()>("gdk_pixbuf_loader_new")();
}

__attribute__((visibility("default"))) void gtk_window_set_icon(void* window, void* icon) {
    static std::atomic<bool> once{false};
    note_once(once, "icon_set");
    real<void (*)(void*, void*)>("gtk_window_set_icon")(window, icon);
}

__attribute__((visibility("default"))) int g_spawn_sync(const char* folder, char** argv, char** envp,
                                                        int flags, void* setup, void* data, char** out,
                                                        char** err, int* status, _GError** error) {
    std::string called = "spawn_sync";
    for (int i = 0; argv != nullptr && argv[i] != nullptr && i < 2; ++i) {
        const char* base = std::strrchr(argv[i], '/');
        called += std::string("_") + (base != nullptr ? base + 1 : argv[i]);
    }
    note(called);
    const int done =
        real<int (*)(const char*, char**, char**, int, void*, void*, char**, char**, int*, _GError**)>(
            "g_spawn_sync")(folder, argv, envp, flags, setup, data, out, err, status, error);
    note("spawn_sync_done");
    return done;
}

__attribute__((visibility("default"))) void gtk_css_provider_load_from_data(void* provider, const char* data,
                                                                            long length, _GError** error) {
    static std::atomic<bool> once{false};
    note_once(once, "window_css");
    real<void (*)(void*, const char*, long, _GError**)>("gtk_css_provider_load_from_data")(provider, data,
                                                                                           length, error);
}

// Libraries loaded while the program runs (the GL driver, modules), with the library that asked.
__attribute__((visibility("default"))) void* dlopen(const char* file, int mode) {
    Dl_info caller{};
    const bool known = dladdr(__builtin_return_address(0), &caller) != 0 && caller.dli_fname != nullptr;
    const char* who = known ? std::strrchr(caller.dli_fname, '/') : nullptr;
    const char* what = file != nullptr ? std::strrchr(file, '/') : nullptr;
    const std::string name = std::string(what != nullptr ? what + 1 : (file != nullptr ? file : "self")) +
                             "<" + (who != nullptr ? who + 1 : "?");
    note("dlopen:" + name);
    void* handle = real<void* (*)(const char*, int)>("dlopen")(file, mode);
    note("dlopened:" + name);
    return handle;
}

// Where Dorvex first needs its network library (the URL parser, the first transfer).
__attribute__((visibility("default"))) void* curl_url() {
    static std::atomic<int> calls{0};
    if (calls.fetch_add(1) < 8) {
        note("curl_url");
    }
    return real<void* (*)()>("curl_url")();
}

__attribute__((visibility("default"))) void* curl_easy_init() {
    static std::atomic<bool> once{false};
    note_once(once, "curl_easy_init");
    return real<void* (*)()>("curl_easy_init")();
}

// The frameless window's border coming and going with the window's state.
__attribute__((visibility("default"))) void gtk_container_set_border_width(void* container, unsigned width) {
    static std::atomic<int> calls{0};
    if (calls.fetch_add(1) < 6) {
        note("border_" + std::to_string(width));
    }
    real<void (*)(void*, unsigned)>("gtk_container_set_border_width")(container, width);
}

// Each embedded file the programs decompress.
__attribute__((visibility("default"))) void* BrotliDecoderCreateInstance(void* alloc, void* free,
                                                                         void* opaque) {
    note("decompress");
    return real<void* (*)(void*, void*, void*)>("BrotliDecoderCreateInstance")(alloc, free, opaque);
}

__attribute__((visibility("default"))) void BrotliDecoderDestroyInstance(void* state) {
    real<void (*)(void*)>("BrotliDecoderDestroyInstance")(state);
    note("decompressed");
}

} // extern "C"
