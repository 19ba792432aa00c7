#include "win32_test_support.hpp"

#include <fstream>
#include <iterator>

namespace dorvex::testing {

Child::Child(const std::filesystem::path& program, const std::vector<std::wstring>& args) {
    std::wstring line = L"\"" + program.native() + L"\"";
    for (const auto& arg : args) {
        line += L" \"" + arg + L"\"";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &info) != FALSE) {
        CloseHandle(info.hThread);
        m_process = info.hProcess;
    }
}

Child::~Child() {
    if (m_process != nullptr) {
        kill();
        CloseHandle(m_process);
    }
}

std::optional<DWORD> Child::wait(std::chrono::milliseconds timeout) {
    if (m_process == nullptr ||
        WaitForSingleObject(m_process, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(m_process, &code);
    return code;
}

void Child::kill() {
    if (m_process != nullptr && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process, 99);
        WaitForSingleObject(m_process, 10000);
    }
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path probe_program() {
    const std::string path = WIN32_PROBE;
    // The build names it as on the build machine; the current drive (wine maps / to Z:) completes it.
    return std::filesystem::absolute(std::filesystem::path(std::u8string(path.begin(), path.end())));
}

} // namespace dorvex::testing
