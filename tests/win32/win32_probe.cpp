// A helper program for the Win32 service tests, started by them as a separate process:
//   win32_probe args <out>            writes its own arguments (after <out>) to <out>, one per line
//   win32_probe store <target>        stores 1 MiB of 'a' and of 'b' into <target> by turns, forever
//   win32_probe instance <out> ...    takes the single instance: a first one writes "first" and then
//                                     each hand-over's arguments to <out>, until <out>.stop exists;
//                                     a later one hands over and ends with 0
//   win32_probe harden <out>          hardens itself as a released program does, writes "hardened"
//                                     and whether SSLKEYLOGFILE is still set, then waits to be ended
// Started as an update installer (DORVEX_PROBE_RECORD set), it writes its whole command line there.

#include "platform/installer.hpp"
#include "platform/paths.hpp"
#include "platform/process_hardening.hpp"
#include "platform/single_instance.hpp"
#include "platform/win32_services.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <windows.h>

namespace {

using namespace dorvex::platform;

std::filesystem::path utf8_path(const std::string& text) {
    return path_from_utf8(text);
}

int record_command_line(const wchar_t* out) {
    const std::wstring line = GetCommandLineW();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), text.data(), bytes, nullptr,
                        nullptr);
    std::ofstream(std::filesystem::path(out), std::ios::binary) << text;
    return 0;
}

int write_arguments(const std::vector<std::string>& args) {
    std::ofstream out(utf8_path(args.at(1)), std::ios::binary);
    for (std::size_t i = 2; i < args.size(); ++i) {
        out << args[i] << '\n';
    }
    return 0;
}

int store_forever(const std::vector<std::string>& args) {
    const auto target = utf8_path(args.at(1));
    const bytes a(1u << 20u, 'a');
    const bytes b(1u << 20u, 'b');
    for (bool first = true;; first = !first) {
        if (!store_file_atomically(target, first ? a : b)) {
            return 3;
        }
    }
}

int run_instance(const std::vector<std::string>& args) {
    const auto out = utf8_path(args.at(1));
    std::mutex lock;
    const HandOver self{.args = args, .cwd = "probe-cwd"};
    auto instance = SingleInstance::start("com.dorvex.probe", self, [&](HandOver received) {
        std::lock_guard guard(lock);
        std::ofstream file(out, std::ios::binary | std::ios::app);
        for (const auto& arg : received.args) {
            file << arg << '\t';
        }
        file << '\n';
    });
    if (!instance) {
        std::fprintf(stderr, "%s\n", instance.error().message.c_str());
        return 2;
    }
    if (!*instance) {
        return 0; // handed over
    }
    {
        std::lock_guard guard(lock);
        std::ofstream(out, std::ios::binary) << "first\n";
    }
    auto stop = out;
    stop += ".stop";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(stop) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

int run_hardened(const std::vector<std::string>& args) {
    harden_process();
    const bool key_log =
        _wgetenv(L"SSLKEYLOGFILE") != nullptr || GetEnvironmentVariableW(L"SSLKEYLOGFILE", nullptr, 0) != 0;
    std::ofstream(utf8_path(args[1]), std::ios::binary)
        << "hardened key-log=" << (key_log ? "set" : "unset") << "\n";
    Sleep(INFINITE);
    return 0;
}

} // namespace

int main() {
    if (const wchar_t* out = _wgetenv(L"DORVEX_PROBE_RECORD"); out != nullptr && *out != L'\0') {
        return record_command_line(out);
    }
    const auto args = own_arguments();
    if (args.size() < 2) {
        return 64;
    }
    const std::string& mode = args[0];
    if (mode == "args") {
        return write_arguments(args);
    }
    if (mode == "store") {
        return store_forever(args);
    }
    if (mode == "instance") {
        return run_instance(args);
    }
    if (mode == "harden") {
        return run_hardened(args);
    }
    return 64;
}
