#include "gtk_test_support.hpp"

#include "base/json_limits.hpp"
#include "files.hpp"

#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace dorvex::runtime::gtk::testing {
namespace fs = std::filesystem;

namespace {

using dorvex::testing::read_text;

// Certificates for "localhost" made once per test process with the openssl tool: one issued by the
// development authority, one self-signed.
// Removes the test process's certificate folder when the process ends.
struct TemporaryFolder {
    fs::path path;
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// The static is filled by the lambda on the first call, so openssl runs once and later calls just
// return the path. The process id in the name keeps test programs that run at the same time apart.
fs::path certificate_folder() {
    static const TemporaryFolder folder{[] {
        const fs::path dir = fs::temp_directory_path() / ("dorvex-gtk-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::string ca = DORVEX_DEV_CA_DIR;
        const std::string d = dir.string();
        // The whole script is later put between double quotes for bash -c, so it quotes with
        // single quotes only. With set -e the first failing command ends it with a non-zero
        // status, which is the one sign of failure left, since openssl's own messages are
        // discarded.
        const std::string script =
            "set -e; cd '" + d +
            "'; "
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost "
            "-keyout dev.key -out dev.csr 2>/dev/null; "
            "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > ext; "
            "openssl x509 -req -in dev.csr -CA '" +
            ca + "/ca.pem' -CAkey '" + ca +
            "/ca.key' -CAcreateserial "
            "-CAserial serial -days 2 -extfile ext -out dev.pem 2>/dev/null; "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
            "/CN=localhost "
            "-addext subjectAltName=DNS:localhost -keyout self.key -out self.pem 2>/dev/null";
        // ADD_FAILURE marks the test as failed but does not leave the function; the folder is
        // returned either way.
        if (std::system(("bash -c \"" + script + "\"").c_str()) != 0) {
            ADD_FAILURE() << "could not make the test certificates in " << d;
        }
        return dir;
    }()};
    return folder.path;
}

} // namespace

std::unique_ptr<GtkApp> make_app(const std::string& trusted_host) {
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    GtkAppOptions options;
    options.trusted_certificates = read_text(fs::path(DORVEX_DEV_CA_DIR) / "ca.pem");
    options.trusted_host = trusted_host;
    options.web_process_extensions = DORVEX_WEB_PROCESS_EXTENSIONS;
    auto app = make_gtk_app(std::move(options));
    if (!app) {
        ADD_FAILURE() << "no GTK app: " << app.error().message;
        return nullptr;
    }
    return std::unique_ptr<GtkApp>(static_cast<GtkApp*>(app->release()));
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Iterations block until something happens, as in the program's own loop; the ticking source
    // wakes them to look at the clock (and at predicates that other threads make true).
    const auto keep_ticking = [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; };
    const guint tick = g_timeout_add(10, keep_ticking, nullptr);
    bool held = true;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            held = false;
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(tick);
    return held;
}

void pump_for(std::chrono::milliseconds time) {
    pump_until([] { return false; }, time);
}

GtkWebviewWindow* window(App& app, const std::string& label) {
    // A null from find stays null through the cast, which is how callers notice an unknown label.
    return static_cast<GtkWebviewWindow*>(app.find(label));
}

result<dorvex::json> evaluate(App& app, const std::string& label, const std::string& body,
                              std::chrono::milliseconds timeout) {
    auto* target = window(app, label);
    if (target == nullptr) {
        return fail(errc::not_found, "no window " + label);
    }
    struct Outcome {
        bool done = false;
        result<dorvex::json> value;
    };
    // The outcome has two owners: this frame and the heap cell given to the C callback. After a
    // timeout this frame returns, and a callback that arrives late still writes into live memory.
    auto outcome = std::make_shared<Outcome>();
    auto* holder = new std::shared_ptr<Outcome>(outcome);
    // The value comes back as JSON text so that any page value can be compared in the test.
    const std::string wrapped = "return JSON.stringify(await (async () => {" + body + "})()) ?? 'null';";
    // The call returns at once; the callback runs on this thread while pump_until iterates the
    // context. The length -1 means the script ends at its null byte, and the null world name
    // selects the page's own world.
    webkit_web_view_call_async_javascript_function(
        target->view(), wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            // Takes back the heap cell, so it is freed on each way out of the callback.
            std::unique_ptr<std::shared_ptr<Outcome>> held(static_cast<std::shared_ptr<Outcome>*>(data));
            GError* error = nullptr;
            auto* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
            auto& out = **held;
            // Setting the flag before the value does no harm: the waiting loop runs on this same
            // thread and looks at it only after the callback has returned.
            out.done = true;
            if (value == nullptr) {
                out.value = fail(errc::unknown, error != nullptr ? error->message : "no value");
                g_clear_error(&error);
                return;
            }
            char* text = jsc_value_to_string(value);
            auto parsed = parse_json(text != nullptr ? text : "null", json_limits{});
            g_free(text);
            g_object_unref(value);
            out.value = parsed ? result<dorvex::json>(*parsed) : fail(errc::parse, "not JSON");
        },
        holder);
    if (!pump_until([&] { return outcome->done; }, timeout)) {
        return fail(errc::timeout, "the script did not finish");
    }
    return outcome->value;
}

bool wait_for_page(App& app, const std::string& label, const std::string& prefix,
                   std::chrono::milliseconds timeout) {
    return pump_until(
        [&] {
            // The window is looked up again on each check, so it may open or close during the
            // wait. The address is tested together with the loading state because an earlier page
            // that is already loaded would otherwise count.
            auto* w = window(app, label);
            return w != nullptr && w->url().starts_with(prefix) &&
                   webkit_web_view_is_loading(w->view()) == FALSE;
        },
        timeout);
}

struct TestServer::Impl {
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    // Guards hits, which server threads write and the test reads; mutable so that the const hits()
    // can lock it.
    mutable std::mutex mutex;
    std::map<std::string, int> hits;
};

TestServer::TestServer(Certificate certificate) : m_impl(std::make_unique<Impl>()) {
    const auto dir = certificate_folder();
    const auto stem = certificate == Certificate::from_dev_authority ? "dev" : "self";
    m_impl->server = std::make_unique<httplib::SSLServer>((dir / (std::string(stem) + ".pem")).c_str(),
                                                          (dir / (std::string(stem) + ".key")).c_str());
    auto* impl = m_impl.get();
    // Runs before a route is chosen, so requests for paths without a route are counted too.
    // Unhandled lets normal routing go on.
    m_impl->server->set_pre_routing_handler([impl](const httplib::Request& request, httplib::Response&) {
        const std::lock_guard lock(impl->mutex);
        ++impl->hits[request.path];
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

TestServer::~TestServer() {
    // A server stopped before its loop runs would never notice; wait for the loop first.
    for (int i = 0; i < 2000 && m_impl->thread.joinable() && !m_impl->server->is_running(); ++i) {
        // At most 2000 naps of 1 ms, so the wait is bounded at roughly two seconds. A server that
        // was not started has no joinable thread and skips it.
        std::this_thread::sleep_for(1ms);
    }
    // Stopping comes before joining, because the thread sits in listen_after_bind until the server
    // is told to stop.
    m_impl->server->stop();
    if (m_impl->thread.joinable()) {
        m_impl->thread.join();
    }
}

void TestServer::page(const std::string& path, std::string body, int status) {
    // httplib reads the path as a pattern, so characters such as a dot are not literal.
    m_impl->server->Get(
        path, [body = std::move(body), status](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body, "text/html; charset=utf-8");
        });
}

void TestServer::handle(const std::string& path, std::function<void(httplib::Response&)> fill) {
    // The callback runs on a server thread, so state it shares with the test needs its own
    // locking.
    m_impl->server->Get(path, [fill = std::move(fill)](const httplib::Request&, httplib::Response& response) {
        fill(response);
    });
}

void TestServer::start() {
    // Binding happens on the caller's thread, so origin() has the real port as soon as start()
    // returns.
    m_impl->port = m_impl->server->bind_to_any_port("127.0.0.1");
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->server->listen_after_bind(); });
}

std::string TestServer::origin() const {
    // Uses the name and not the address, because the self-signed certificate lists only localhost.
    return "https://localhost:" + std::to_string(m_impl->port);
}

int TestServer::hits(const std::string& path) const {
    const std::lock_guard lock(m_impl->mutex);
    const auto found = m_impl->hits.find(path);
    return found == m_impl->hits.end() ? 0 : found->second;
}

namespace {

struct ProcessStat {
    std::string name;
    int parent = 0;
};

std::optional<ProcessStat> process_stat(int pid) {
    const auto stat = read_text(fs::path("/proc") / std::to_string(pid) / "stat");
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 > stat.size()) {
        return std::nullopt;
    }
    ProcessStat out{stat.substr(open + 1, close - open - 1), 0};
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    rest >> state >> out.parent;
    return out;
}

// Whether the process descends from this one (in the engine's sandbox a launcher sits between).
bool descends_from_self(int parent) {
    const auto self = ::getpid();
    for (int hops = 0; hops < 8 && parent > 1; ++hops) {
        if (parent == self) {
            return true;
        }
        const auto stat = process_stat(parent);
        if (!stat) {
            return false;
        }
        parent = stat->parent;
    }
    return false;
}

} // namespace

std::vector<int> web_processes() {
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const auto stat = process_stat(std::stoi(name));
        if (stat && stat->name == "WebKitWebProces" && descends_from_self(stat->parent)) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

std::string save_snapshot(App& app, const std::string& label, const std::string& name) {
    auto* target = window(app, label);
    if (target == nullptr) {
        return {};
    }
    const fs::path folder = DORVEX_TEST_ARTIFACTS;
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const auto path = (folder / (name + ".png")).string();
    bool done = false;
    // The C callback gets a single pointer, so path and flag travel together; the callback takes
    // ownership and frees them.
    struct Request {
        std::string path;
        bool* done;
    };
    webkit_web_view_get_snapshot(
        target->view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            std::unique_ptr<Request> request(static_cast<Request*>(data));
            // A failed snapshot gives null and writes nothing, but the flag is set regardless so
            // that the wait ends early.
            if (auto* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, nullptr)) {
                cairo_surface_write_to_png(surface, request->path.c_str());
                cairo_surface_destroy(surface);
            }
            *request->done = true;
        },
        new Request{path, &done});
    pump_until([&] { return done; }, 10s);
    return path;
}

} // namespace dorvex::runtime::gtk::testing
