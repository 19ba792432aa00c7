#pragma once

// The server's HTTP surface: health probe, sign-in endpoints, the ticket hand-over into a session,
// the demo interface behind that session, the public screens and the update channel.

#include "devserver/auth_service.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace httplib {
class Server;
}

namespace dorvex::devserver {

struct Site {
    std::filesystem::path web;     // the front end's build output: /public.html and its assets
    std::filesystem::path demo;    // the demo interface, served under /app/ to signed-in users
    std::filesystem::path release; // latest.json and the packages it names, served under /download/
    // Pause after each 16 KiB of a package, so that a download's progress can be watched.
    std::chrono::milliseconds download_pause{0};
};

struct Clocks {
    std::function<Instant()> now = [] { return std::chrono::steady_clock::now(); };
    std::function<std::int64_t()> unix_now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
};

inline constexpr const char* session_cookie = "dorvex_session";

// Registers every route; `auth` and `site` must outlive the server. Folders that do not exist are
// reported by the caller; their routes then answer 404.
void install_routes(httplib::Server& server, AuthService& auth, const Site& site, const Clocks& clocks = {});

} // namespace dorvex::devserver
