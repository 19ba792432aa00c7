#include "temp_folder.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using dorvex::testing::TempFolder;

struct Crash {
    int signal = 0;
    std::string output;
    bool core_written = false;
};

// Runs the probe in a folder of its own with core dumps allowed as far as the limit goes, the way a
// user's shell with "ulimit -c unlimited" would start the program.
Crash crash(bool hardened) {
    TempFolder folder;
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        (void)::setrlimit(RLIMIT_CORE, &unlimited);
        ::setenv("SSLKEYLOGFILE", (folder.path() / "keys.log").c_str(), 1);
        if (::chdir(folder.path().c_str()) != 0) {
            ::_exit(120);
        }
        ::execl(CRASH_PROBE, CRASH_PROBE, hardened ? "--hardened" : "--plain", static_cast<char*>(nullptr));
        ::_exit(121);
    }
    ::close(out[1]);
    Crash result;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        result.core_written = result.core_written || entry.path().filename().string().rfind("core", 0) == 0;
    }
    return result;
}

std::string core_pattern() {
    std::ifstream in("/proc/sys/kernel/core_pattern");
    std::string pattern;
    std::getline(in, pattern);
    return pattern;
}

// A crash of a hardened (release) process leaves no core file with the secrets it held, and no TLS
// key log is kept in its environment. The unhardened run shows that this machine would write one.
TEST(ProcessHardening, ACrashLeavesNoCoreFileAndNoKeyLogIsKept) {
    const auto pattern = core_pattern();
    if (pattern.empty() || pattern[0] == '|' || pattern[0] == '/') {
        GTEST_SKIP() << "core files do not go to the working folder here (core_pattern \"" << pattern
                     << "\")";
    }
    const auto plain = crash(false);
    EXPECT_EQ(plain.signal, SIGABRT);
    EXPECT_EQ(plain.output, "keylog=set\n");
    if (!plain.core_written) {
        GTEST_SKIP() << "this machine writes no core files at all; nothing to compare with";
    }
    const auto hardened = crash(true);
    EXPECT_EQ(hardened.signal, SIGABRT);
    EXPECT_EQ(hardened.output, "keylog=unset\n");
    EXPECT_FALSE(hardened.core_written);
}

} // namespace
