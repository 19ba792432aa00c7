// What keeps web content away from the shell's own page and from the user's disk, in the real
// engine: separate processes and website data for the local page and web pages, no engine password
// box, nothing stored on disk, and web processes that other processes cannot attach to.

#include "engine_contexts.hpp"
#include "gtk_backend.hpp"
#include "gtk_test_support.hpp"
#include "temp_folder.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dorvex::runtime::gtk::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* local_page = "dorvex://localhost/index.html";

// Stores something in every kind of website storage a page has, and says which took it.
constexpr const char* store_everything = R"(
  const took = [];
  localStorage.setItem("k", "v"); took.push("local");
  await new Promise((resolve) => {
    const open = indexedDB.open("db", 1);
    open.onupgradeneeded = () => open.result.createObjectStore("s");
    open.onsuccess = () => {
      const tx = open.result.transaction("s", "readwrite");
      tx.objectStore("s").put("v", "k");
      tx.oncomplete = () => { took.push("indexed"); resolve(); };
      tx.onerror = () => resolve();
    };
    open.onerror = () => resolve();
  });
  try { await (await caches.open("c")).put("/cached", new Response("v")); took.push("cache"); } catch (e) {}
  try { await navigator.serviceWorker.register("/sw.js"); took.push("worker"); } catch (e) {}
  document.cookie = "k=v; max-age=86400";
  return took;)";

void serve_local_page(App& app) {
    app.set_assets([](std::string_view path) -> std::optional<Asset> {
        if (path == "/index.html") {
            return Asset{"<!doctype html><title>local</title><p>local page</p>", "text/html"};
        }
        return std::nullopt;
    });
}

class EngineIsolation : public ::testing::Test {
protected:
    void SetUp() override {
        app = make_app();
        ASSERT_NE(app, nullptr);
        server.page("/page", "<!doctype html><title>server</title><p>server page</p>");
        server.handle("/login", [](httplib::Response& response) {
            response.status = 401;
            response.set_header("WWW-Authenticate",
                                "Basic realm=\"Sesiunea a expirat, autentificati-va din nou\"");
            response.set_content("<p>sign in</p>", "text/html");
        });
        server.start();
        serve_local_page(*app);
        ASSERT_TRUE(app->add_capability(
            {"server", {"main"}, PageScope::remote, {server.origin() + "/*"}, {"allow-server-cmd"}}));
    }

    TestServer server;
    std::unique_ptr<GtkApp> app;
};

// The local page and the server's pages never share a web process or website data: going to the
// server leaves the local page's process behind, and what a server page stored is gone once the
// window has been back on the local page.
TEST_F(EngineIsolation, LocalAndWebPagesHaveProcessesAndDataOfTheirOwn) {
    ASSERT_TRUE(app->create_window({.label = "main", .url = local_page}));
    ASSERT_TRUE(wait_for_page(*app, "main", local_page));
    pump_for(300ms);
    const auto local = web_processes();
    ASSERT_EQ(local.size(), 1u);
    // The local page cannot even frame web content.
    (void)evaluate(*app, "main",
                   "const f = document.createElement('iframe'); f.src = '" + server.origin() +
                       "/page'; document.body.appendChild(f); await new Promise((r) => setTimeout(r, 500)); "
                       "return null;");
    EXPECT_EQ(server.hits("/page"), 0);

    ASSERT_TRUE(app->navigate("main", server.origin() + "/page"));
    ASSERT_TRUE(wait_for_page(*app, "main", server.origin() + "/page"));
    pump_for(300ms);
    const auto web = web_processes();
    ASSERT_EQ(web.size(), 1u);
    EXPECT_NE(web[0], local[0]);
    const auto stored =
        evaluate(*app, "main", "localStorage.setItem('k', 'v'); return localStorage.getItem('k');");
    ASSERT_TRUE(stored) << stored.error().message;
    EXPECT_EQ(*stored, "v");

    ASSERT_TRUE(app->navigate("main", local_page));
    ASSERT_TRUE(wait_for_page(*app, "main", local_page));
    ASSERT_TRUE(app->navigate("main", server.origin() + "/page"));
    ASSERT_TRUE(wait_for_page(*app, "main", server.origin() + "/page"));
    const auto after = evaluate(*app, "main", "return localStorage.getItem('k');");
    ASSERT_TRUE(after) << after.error().message;
    EXPECT_EQ(*after, nullptr);
}

// A frame answering 401 with a challenge gets its answer shown as it is: no password box of the
// engine's own over the window, and no second request carrying credentials.
TEST_F(EngineIsolation, HttpAuthenticationIsRefusedWithoutAsking) {
    ASSERT_TRUE(app->create_window({.label = "main", .url = server.origin() + "/page"}));
    ASSERT_TRUE(wait_for_page(*app, "main", server.origin() + "/page"));
    const auto framed = evaluate(*app, "main", R"(
        const frame = document.createElement("iframe");
        frame.style = "width: 10px; height: 10px";
        frame.src = "/login";
        const loaded = new Promise((resolve) => frame.addEventListener("load", () => resolve("loaded")));
        document.body.appendChild(frame);
        return await Promise.race([loaded, new Promise((r) => setTimeout(() => r("waiting"), 3000))]);)");
    ASSERT_TRUE(framed) << framed.error().message;
    EXPECT_EQ(*framed, "loaded");
    EXPECT_EQ(server.hits("/login"), 1);
}

// Nothing the pages store reaches the disk: the data and cache folders stay empty however much the
// page stores, in a run with its own folders.
TEST(EngineData, PagesLeaveNothingOnDisk) {
    const dorvex::testing::TempFolder home;
    // Before anything of GLib reads them.
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    {
        auto app = make_app();
        ASSERT_NE(app, nullptr);
        TestServer server;
        server.page("/page", "<!doctype html><title>server</title>");
        server.handle("/sw.js", [](httplib::Response& response) {
            response.set_content("self.addEventListener('fetch', () => {});", "text/javascript");
        });
        server.start();
        ASSERT_TRUE(app->create_window({.label = "main", .url = server.origin() + "/page"}));
        ASSERT_TRUE(wait_for_page(*app, "main", server.origin() + "/page"));
        const auto took = evaluate(*app, "main", store_everything);
        ASSERT_TRUE(took) << took.error().message;
        EXPECT_GE(took->size(), 2u) << took->dump();
        // Long enough for the engine's delayed writes of local storage.
        pump_for(1500ms);
        ASSERT_TRUE(app->destroy("main"));
        pump_for(300ms);
    }
    std::vector<std::string> written;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(home.path(), error)) {
        const auto path = entry.path().string();
        // The system's GL library keeps its shader cache there, and the sandbox launcher its record
        // of the processes it started (in a folder of the user's alone); neither holds page data.
        if (path.find("/mesa_shader_cache") != std::string::npos) {
            continue;
        }
        if (entry.path().filename() == ".flatpak") {
            EXPECT_EQ(entry.status().permissions() & fs::perms::others_all, fs::perms::none);
            continue;
        }
        if (path.find("/.flatpak/") == std::string::npos && entry.is_regular_file()) {
            written.push_back(path);
        }
    }
    std::string list;
    for (const auto& path : written) {
        list += "\n  " + path;
    }
    EXPECT_TRUE(written.empty()) << "written:" << list;
}

// What another process of the program's user finds of a web process.
enum Reach { none = 0, attach = 1, dumpable = 2, sandboxed = 4 };

int reach_of(int pid) {
    const auto proc = "/proc/" + std::to_string(pid);
    int reach = none;
    // The kernel gives the files of a process that is not dumpable to root.
    struct stat status = {};
    if (::stat((proc + "/environ").c_str(), &status) == 0 && status.st_uid == ::getuid()) {
        reach |= dumpable;
    }
    // The sandbox gives the web process a process-id namespace (and a user namespace) of its own:
    // its status then names two ids.
    std::ifstream in(proc + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("NSpid:") && std::count(line.begin(), line.end(), '\t') > 1) {
            reach |= sandboxed;
        }
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // A process of the same user with no relation to the program.
        (void)::setsid();
        ::_exit(::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0 ? 1 : 0);
    }
    int exit = 0;
    if (::waitpid(child, &exit, 0) == child && WIFEXITED(exit) && WEXITSTATUS(exit) == 1) {
        reach |= attach;
    }
    return reach;
}

// Builds a program that is not dumpable (as a release build is) and returns what another process of
// its user finds of its web process (or 100 and up when the run itself failed).
int hardened_program_reach() {
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        return 100;
    }
    auto app = make_app();
    if (app == nullptr) {
        return 101;
    }
    serve_local_page(*app);
    if (!app->create_window({.label = "main", .url = local_page}) ||
        !wait_for_page(*app, "main", local_page)) {
        return 102;
    }
    const auto processes = web_processes();
    if (processes.size() != 1) {
        return 103;
    }
    return reach_of(processes[0]);
}

// In a program that is not dumpable, its web process is not either, so another process of the user
// cannot attach to it. Inside the engine's sandbox the web process lives in a user namespace of its
// own, whose owner (the user) keeps every capability over it: there the kernel lets any process of
// the user attach all the same, and only a ptrace restriction of the machine (Yama) stops it. Root
// may attach to anything, so a test run as root plays the program as an unprivileged user.
TEST(EngineHardening, WebProcessesOfAHardenedProgramAreNotDumpable) {
    int reach = -1;
    if (::getuid() != 0) {
        reach = hardened_program_reach();
    } else {
        const dorvex::testing::TempFolder home;
        constexpr uid_t nobody = 65534;
        ASSERT_EQ(::chown(home.path().c_str(), nobody, nobody), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
                ::_exit(110);
            }
            ::setenv("HOME", home.path().c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
            ::unsetenv("XDG_RUNTIME_DIR");
            ::_exit(hardened_program_reach());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        reach = WEXITSTATUS(status);
    }
    ASSERT_LT(reach, 100) << "the program did not run: " << reach;
    EXPECT_EQ(reach & dumpable, 0);
    if ((reach & sandboxed) == 0) {
        EXPECT_EQ(reach & attach, 0);
    }
    std::printf("web process: %s, %s\n", (reach & sandboxed) != 0 ? "sandboxed" : "not sandboxed",
                (reach & attach) != 0 ? "another process of the user attached" : "attaching refused");
}

// Whether bwrap can make its namespaces here, asked the way the app asks it.
bool bwrap_can_sandbox() {
    if (::access("/usr/bin/bwrap", X_OK) != 0 || ::access("/usr/bin/xdg-dbus-proxy", X_OK) != 0) {
        return false;
    }
    return std::system("/usr/bin/bwrap --ro-bind / / --unshare-all --die-with-parent /bin/true "
                       ">/dev/null 2>&1") == 0;
}

// The app asks bwrap on a thread of its own while the engine starts; the sign-in page's process
// must still wait for that answer and run in the sandbox wherever bwrap can make one.
TEST(EngineSandbox, TheLocalPageRunsInTheSandboxWhereTheMachineHasOne) {
    if (!bwrap_can_sandbox()) {
        GTEST_SKIP() << "bwrap cannot make its namespaces here";
    }
    auto app = make_app();
    ASSERT_NE(app, nullptr);
    serve_local_page(*app);
    ASSERT_TRUE(app->create_window({.label = "main", .url = local_page}));
    ASSERT_TRUE(wait_for_page(*app, "main", local_page));
    EXPECT_TRUE(engine_sandbox_available());
    const auto processes = web_processes();
    ASSERT_EQ(processes.size(), 1U);
    EXPECT_NE(reach_of(processes[0]) & sandboxed, 0);
}

// The probe's answer, started with an inspector variable pointing at a free loopback port.
std::string inspector_with(const char* variable, bool hardened) {
    int port = 0;
    {
        // A port free a moment ago: bound and let go.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        (void)::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        (void)::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        ::close(fd);
    }
    const auto value = "127.0.0.1:" + std::to_string(port);
    const auto command = std::string(variable) + "=" + value + " " + INSPECTOR_PROBE + " " +
                         (hardened ? "--hardened " : "--plain ") + std::to_string(port);
    std::string output;
    if (std::FILE* probe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, probe) != nullptr) {
            output += buffer;
        }
        ::pclose(probe);
    }
    return output;
}

// The engine's remote inspectors would give any local user the page, what is typed into it and the
// bridge: a release build drops their variables before the engine can read them.
TEST(EngineHardening, InspectorVariablesOpenNoPortInAReleaseBuild) {
    for (const char* variable : {"WEBKIT_INSPECTOR_HTTP_SERVER", "WEBKIT_INSPECTOR_SERVER"}) {
        SCOPED_TRACE(variable);
        EXPECT_EQ(inspector_with(variable, false), "inspector=open\n");
        EXPECT_EQ(inspector_with(variable, true), "inspector=closed\n");
    }
}

} // namespace
} // namespace dorvex::runtime::gtk::testing
