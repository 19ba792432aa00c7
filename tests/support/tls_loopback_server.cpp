/*
 * Generates a certificate with the openssl command, loads it into an httplib server and serves on
 * a background thread, which the destructor stops and joins before it deletes the key files.
 */
#include "tls_loopback_server.hpp"

#include "files.hpp"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace dorvex::testing {
namespace {

// Tells several servers in one process apart; the process id does so between processes.
std::atomic<int> next_server{0};

} // namespace

TlsLoopbackServer::TlsLoopbackServer()
    : m_folder(std::filesystem::temp_directory_path() /
               ("dorvex-tls-" + std::to_string(::getpid()) + "-" + std::to_string(next_server++))) {
    std::filesystem::create_directories(m_folder);
    const auto cert = (m_folder / "cert.pem").string();
    const auto key = (m_folder / "key.pem").string();
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("openssl could not make a test certificate");
    }
    m_certificate_pem = read_text(cert);
    m_server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    if (!m_server->is_valid()) {
        throw std::runtime_error("the test server could not load its certificate");
    }
}

TlsLoopbackServer::~TlsLoopbackServer() {
    // Raised before stop() so that a handler polling stopping() can return; join() waits for the
    // serving thread.
    m_stopping = true;
    m_server->stop();
    // Not joinable when start() was never called.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void TlsLoopbackServer::start() {
    // Binding happens on the caller's thread, so origin() has the real port once start() returns.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("the test server could not bind a loopback port");
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

} // namespace dorvex::testing
