#include "spawn_detached.hpp"

#include "posix_io.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace dorvex::platform::posix {

int spawn_in_own_session(const std::string& program, const std::vector<std::string>& args, pid_t& child) {
    std::vector<std::string> owned = args;
    std::vector<char*> argv;
    argv.reserve(owned.size() + 1);
    for (auto& arg : owned) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Signals that a worker thread happens to block are not passed on.
    sigset_t no_signals;
    sigemptyset(&no_signals);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    int status = 0;
    child = 0;
    // The system refuses to run a file that is open for writing, and a fork on another thread may
    // hold a just-written file open for a moment.
    for (int attempt = 0; attempt < 20; ++attempt) {
        status = ::posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
        if (status != ETXTBSY) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    posix_spawnattr_destroy(&attributes);
    return status;
}

int spawn_detached(const std::string& program, const std::vector<std::string>& args) {
    pid_t child = 0;
    return spawn_in_own_session(program, args, child);
}

result<int> run_and_wait(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds limit) {
    pid_t child = 0;
    if (const int status = spawn_in_own_session(program, args, child); status != 0) {
        return fail(errc::io, errno_text("cannot start " + program, status));
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (done < 0 && errno != EINTR) {
            return fail(errc::io, errno_text("cannot wait for " + program, errno));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // The child leads a process group of its own: whatever it started goes with it.
            ::kill(-child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return fail(errc::timeout, program + " did not finish in time");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace dorvex::platform::posix
