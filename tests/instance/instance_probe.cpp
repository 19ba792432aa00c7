// A stand-in program for the single-instance tests: the first start prints "first" and then one
// line per hand-over it receives, until its standard input closes; a later start exits 0.
//
// `--restart REPORT` restarts as the program does: the first instance lets go of its lock, starts
// itself again with `--report REPORT` and ends. `--report REPORT` writes "first" or "second" there.
#include "platform/hand_over_message.hpp"
#include "platform/program_start.hpp"
#include "platform/single_instance.hpp"

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

int main(int argc, char** argv) {
    const std::string_view mode = argc > 2 ? argv[1] : "";
    const std::string report = argc > 2 ? argv[2] : "";
    const auto program = dorvex::platform::own_program_path();
    dorvex::platform::HandOver self;
    for (int i = 0; i < argc; ++i) {
        self.args.emplace_back(argv[i]);
    }
    self.cwd = "/probe-cwd";
    self.activation_token = dorvex::platform::activation_token_from_environment();
    auto instance =
        dorvex::platform::SingleInstance::start("com.dorvex.probe", self, [](dorvex::platform::HandOver got) {
            std::string line = "handover cwd=" + got.cwd;
            for (const auto& arg : got.args) {
                line += " [" + arg + "]";
            }
            if (!got.activation_token.empty()) {
                line += " token=" + got.activation_token;
            }
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        });
    if (!instance) {
        std::printf("error %s\n", instance.error().message.c_str());
        return 3;
    }
    if (mode == "--report") {
        std::ofstream(report) << (*instance ? "first" : "second");
        return 0;
    }
    if (!*instance) {
        return 0;
    }
    if (mode == "--restart") {
        instance->reset();
        return dorvex::platform::start_program(program, {argv[0], "--report", report}) ? 0 : 4;
    }
    std::printf("first\n");
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
    }
    return 0;
}
