// Crashes on purpose (SIGABRT), after hardening the process as a release build's main does when
// given "--hardened". It first prints whether SSLKEYLOGFILE is still in its environment.
#include "platform/process_hardening.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--hardened") == 0) {
        dorvex::platform::harden_process();
    }
    std::printf("keylog=%s\n", std::getenv("SSLKEYLOGFILE") != nullptr ? "set" : "unset");
    std::fflush(stdout);
    std::abort();
}
