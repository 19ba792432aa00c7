#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace dorvex::testing {

// A child process started with CreateProcessW, ended (if still running) when this goes.
class Child {
public:
    // Starts `program` with `args`, each quoted for the command line.
    Child(const std::filesystem::path& program, const std::vector<std::wstring>& args);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    [[nodiscard]] bool started() const { return m_process != nullptr; }
    [[nodiscard]] DWORD process_id() const { return m_process != nullptr ? GetProcessId(m_process) : 0; }
    // The exit code, or nothing when it is still running after `timeout`.
    [[nodiscard]] std::optional<DWORD> wait(std::chrono::milliseconds timeout);
    void kill();

private:
    HANDLE m_process = nullptr;
};

// The whole file as text; empty when it cannot be read.
[[nodiscard]] std::string read_file(const std::filesystem::path& path);

// Waits until `check` holds, for at most `timeout`.
template <class Check>
bool eventually(Check check, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!check()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        Sleep(20);
    }
    return true;
}

// The UTF-8 path of the probe program.
[[nodiscard]] std::filesystem::path probe_program();

} // namespace dorvex::testing
