// Packed by the installer tests in place of the program (the Windows program itself is not built
// yet). It appends its arguments, one per line and then "--", to the file DORVEX_STAND_IN_LOG
// names. With "--hold <file>" it first holds the program's instance mutex until <file> exists, as
// a running program does, so that an update has to wait for it (it writes <file>.held once it
// holds it). With "--update <installer> <args>..." it starts that installer as the program's
// updater does, forwarding <args>, and ends.

#include "platform/installer.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <windows.h>

int main() {
    const auto args = dorvex::platform::own_arguments();
    if (args.size() == 2 && args[0] == "--hold") {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\com.dorvex.shell");
        const std::filesystem::path until(std::u8string(args[1].begin(), args[1].end()));
        std::ofstream(std::filesystem::path(until).concat(".held")) << "";
        for (int i = 0; i < 1200 && !std::filesystem::exists(until); ++i) {
            Sleep(50);
        }
        CloseHandle(mutex);
        return 0;
    }
    if (args.size() >= 2 && args[0] == "--update") {
        std::ifstream in(std::filesystem::path(std::u8string(args[1].begin(), args[1].end())),
                         std::ios::binary);
        const std::vector<std::uint8_t> package{std::istreambuf_iterator<char>(in),
                                                std::istreambuf_iterator<char>()};
        const std::vector<std::string> forwarded(args.begin() + 2, args.end());
        return dorvex::platform::start_installer(package, "Dorvex-setup", forwarded) ? 0 : 2;
    }
    const wchar_t* log = _wgetenv(L"DORVEX_STAND_IN_LOG");
    if (log == nullptr) {
        return 1;
    }
    std::ofstream out{std::filesystem::path(log), std::ios::binary | std::ios::app};
    for (const auto& arg : args) {
        out << arg << '\n';
    }
    out << "--\n";
    return 0;
}
