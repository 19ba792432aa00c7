// A stand-in program for the single-instance tests: the first start prints "first" and then one
// line per hand-over it receives, until its standard input closes; a later start exits 0.
#include "platform/single_instance.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    dorvex::platform::HandOver self;
    for (int i = 0; i < argc; ++i) {
        self.args.emplace_back(argv[i]);
    }
    self.cwd = "/probe-cwd";
    auto instance = dorvex::platform::SingleInstance::start("com.dorvex.probe", self, [](dorvex::platform::HandOver got) {
        std::string line = "handover cwd=" + got.cwd;
        for (const auto& arg : got.args) {
            line += " [" + arg + "]";
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    if (!instance) {
        std::printf("error %s\n", instance.error().message.c_str());
        return 3;
    }
    if (!*instance) {
        return 0;
    }
    std::printf("first\n");
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
    }
    return 0;
}
