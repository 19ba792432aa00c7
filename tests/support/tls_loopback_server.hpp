#pragma once

// A real HTTPS server on 127.0.0.1 for tests: a fresh self-signed certificate made at test time,
// a free port, and routes that the test registers before start(). Clients trust it through the
// certificate's PEM text.

#include <atomic>
#include <filesystem>
#include <httplib.h>
#include <memory>
#include <string>
#include <thread>

namespace dorvex::testing {

class TlsLoopbackServer {
public:
    TlsLoopbackServer();
    ~TlsLoopbackServer();
    TlsLoopbackServer(const TlsLoopbackServer&) = delete;
    TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

    // Register handlers here before start().
    [[nodiscard]] httplib::Server& routes() { return *m_server; }
    // Binds a free loopback port and serves on a thread of its own until destruction.
    void start();

    [[nodiscard]] std::string origin() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    [[nodiscard]] const std::string& certificate_pem() const { return m_certificate_pem; }
    [[nodiscard]] bool stopping() const { return m_stopping; }

private:
    std::filesystem::path m_folder;
    std::string m_certificate_pem;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
};

} // namespace dorvex::testing
