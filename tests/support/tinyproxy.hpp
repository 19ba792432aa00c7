#pragma once

// tinyproxy, a real HTTP proxy, on loopback for tests: started in the foreground on a port of its
// own with a configuration and log in a temporary folder, ended with the test.

#include "temp_folder.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace dorvex::testing {

// A loopback port nothing listens on at the moment of asking.
inline int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

inline bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

inline std::string log_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// tinyproxy in the foreground, on a port of its own, logging every CONNECT it is asked for.
class Tinyproxy {
public:
    explicit Tinyproxy(std::string basic_auth = {}) : m_port(free_port()) {
        std::ofstream conf(m_folder / "tinyproxy.conf");
        conf << "Port " << m_port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\n"
             << "LogLevel Connect\nLogFile \"" << (m_folder / "tinyproxy.log").string() << "\"\n";
        if (!basic_auth.empty()) {
            conf << "BasicAuth " << basic_auth << "\n";
        }
        conf.close();
        const std::string conf_path = (m_folder / "tinyproxy.conf").string();
        const char* argv[] = {"tinyproxy", "-d", "-c", conf_path.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned =
            ::posix_spawnp(&m_pid, "tinyproxy", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            m_pid = 0;
            return;
        }
        for (int i = 0; i < 250 && !accepts(m_port); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~Tinyproxy() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    [[nodiscard]] bool running() const { return m_pid > 0 && accepts(m_port); }
    [[nodiscard]] int port() const { return m_port; }
    // How many tunnels to that address the proxy was asked for.
    [[nodiscard]] int connects_to(int server_port) const {
        const std::string line = "CONNECT 127.0.0.1:" + std::to_string(server_port) + " ";
        const std::string log = log_text(m_folder / "tinyproxy.log");
        int count = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++count;
        }
        return count;
    }

private:
    TempFolder m_folder;
    int m_port;
    pid_t m_pid = 0;
};

} // namespace dorvex::testing
