// Starts the web engine as the program does, hardened as a release build when given "--hardened",
// with whatever inspector variables its environment carries, and prints whether anything listens
// on the loopback port given: "inspector=open" or "inspector=closed".
#include "platform/process_hardening.hpp"
#include "runtime/gtk/gtk_app.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

bool listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    if (std::strcmp(argv[1], "--hardened") == 0) {
        dorvex::platform::harden_process();
    }
    const int port = std::atoi(argv[2]);
    auto app = dorvex::runtime::gtk::make_gtk_app({});
    if (!app) {
        std::printf("no app: %s\n", app.error().message.c_str());
        return 3;
    }
    // The engine reads the variables when its first context is made, for the first view.
    if (!(*app)->create_window({.label = "main", .url = "about:blank"})) {
        return 4;
    }
    bool open = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!open && std::chrono::steady_clock::now() < until) {
        while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
        }
        open = listening(port);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("inspector=%s\n", open ? "open" : "closed");
    return 0;
}
