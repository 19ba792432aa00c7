#include "platform/program_start.hpp"

#include "posix_io.hpp"
#include "spawn_detached.hpp"

#include <filesystem>

namespace dorvex::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
    std::vector<std::string> out;
    out.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
    for (int i = 0; i < argc; ++i) {
        out.emplace_back(argv[i]);
    }
    return out;
}

std::string own_program_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    // Empty when the link cannot be read; start_program refuses an empty path.
    return error ? std::string() : path.string();
}

result<> start_program(const std::string& program, const std::vector<std::string>& args) {
    if (program.empty() || program.front() != '/' || args.empty()) {
        return fail(errc::invalid_argument, "no program to start");
    }
    if (const int status = posix::spawn_detached(program, args); status != 0) {
        return fail(errc::io, posix::errno_text("cannot start the program again", status));
    }
    return {};
}

} // namespace dorvex::platform
