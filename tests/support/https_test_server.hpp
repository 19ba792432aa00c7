#pragma once

// A real HTTPS server on 127.0.0.1 for tests: an ephemeral port and a certificate made when the
// server is built, which the client under test is told to trust.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace dorvex::testing {

// A self-signed certificate for 127.0.0.1 and localhost, valid for a day.
struct TestCertificate {
    std::string cert_pem;
    std::string key_pem;
};
[[nodiscard]] TestCertificate make_test_certificate();

class HttpsTestServer {
public:
    // With a certificate of its own, or with the given one (to serve one that the client does not trust).
    HttpsTestServer();
    explicit HttpsTestServer(TestCertificate certificate);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    // Register handlers here before start().
    [[nodiscard]] httplib::Server& routes() { return *m_server; }

    // Binds an ephemeral port on 127.0.0.1 and serves on a thread of its own; returns when it accepts.
    void start();
    void stop();

    // "https://127.0.0.1:<port>"
    [[nodiscard]] std::string origin() const;
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] const std::string& certificate_pem() const { return m_certificate.cert_pem; }

    // For handlers that play a stalled server: blocks until the server stops or the time passes.
    void stall(std::chrono::milliseconds at_most = std::chrono::seconds(30));

private:
    TestCertificate m_certificate;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_stopped_signal;
    bool m_stopping = false;
};

} // namespace dorvex::testing
