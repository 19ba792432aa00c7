#pragma once

// Helpers for tests against the real engine: a GTK app pumped by the test, script run in a page,
// a loopback HTTPS server with a certificate from the development authority, and the page's web
// process.

#include "base/json.hpp"
#include "base/result.hpp"
#include "gtk_backend.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
struct Response;
} // namespace httplib

namespace dorvex::runtime::gtk::testing {

using namespace std::chrono_literals;

// A GTK app for one test, trusting the development authority for "localhost". Fails the test when
// there is no display.
[[nodiscard]] std::unique_ptr<GtkApp> make_app(const std::string& trusted_host = "localhost");

// Runs the window thread's loop until the predicate holds or the time is up.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s);
// Runs the loop for a while (only where the test checks that something does NOT happen).
void pump_for(std::chrono::milliseconds time);

[[nodiscard]] GtkWebviewWindow* window(App& app, const std::string& label);

// Runs `body` as an async function in the page world of the window's top frame and returns its
// value as JSON, or the error text.
[[nodiscard]] result<dorvex::json> evaluate(App& app, const std::string& label, const std::string& body,
                                            std::chrono::milliseconds timeout = 15s);

// Waits until the window's page has finished loading an address that starts with `prefix`.
bool wait_for_page(App& app, const std::string& label, const std::string& prefix,
                   std::chrono::milliseconds timeout = 15s);

// Which certificate a test server presents.
enum class Certificate { from_dev_authority, self_signed };

// An HTTPS server on 127.0.0.1 at a free port, reached as https://localhost:<port>. Routes are
// added before start(); it stops when destroyed.
class TestServer {
public:
    explicit TestServer(Certificate certificate = Certificate::from_dev_authority);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Serves `body` as HTML (or with `status`) at `path`.
    void page(const std::string& path, std::string body, int status = 200);
    // Answers `path` with whatever `fill` puts into the response.
    void handle(const std::string& path, std::function<void(httplib::Response&)> fill);
    void start();
    [[nodiscard]] std::string origin() const;
    [[nodiscard]] int hits(const std::string& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The web processes that are children of this process (the engine's renderers).
[[nodiscard]] std::vector<int> web_processes();

// Saves a snapshot of the window's page as a PNG under the test artefacts folder; returns its path.
std::string save_snapshot(App& app, const std::string& label, const std::string& name);

} // namespace dorvex::runtime::gtk::testing
