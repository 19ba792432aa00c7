#pragma once

#include "platform/proxy_resolver.hpp"
#include "platform/services.hpp"

#include <memory>

namespace dorvex::platform {

// The services of the system this program is built for, owned together. Which system that is, the
// build decides by the sources it compiles (POSIX or Windows); callers never name it.
struct SystemServices {
    std::unique_ptr<DataProtection> protection;
    std::unique_ptr<FileStore> files;
    std::unique_ptr<UserFiles> user_files;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<ProxyResolver> proxies; // the system's decision, each host's kept a short while

    // The view the shell takes; valid while this object lives.
    [[nodiscard]] Services view() const {
        return Services{*protection, *files, *user_files, *clock, proxies.get()};
    }
};

// The current user's services: the user's data folder, the user's data protection, the system
// clock, the system's proxy settings. Never fails: a service that cannot work (no home folder, say) fails
// each of its calls.
[[nodiscard]] SystemServices system_services();

// The user-files service and the clock, for tests that bring their own store and protection.
[[nodiscard]] std::unique_ptr<UserFiles> make_user_files();
[[nodiscard]] std::unique_ptr<Clock> make_system_clock();

} // namespace dorvex::platform
