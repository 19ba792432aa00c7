#include "platform/program_start.hpp"

#include "win32_text.hpp"

// <windows.h> must come before the other system headers.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace dorvex::platform {
namespace {

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when it is empty or
// holds a space, tab or quote; backslashes are doubled only where a quote follows them.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

} // namespace

std::vector<std::string> program_arguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) {
        return {};
    }
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(win32::narrow(argv[i]));
    }
    LocalFree(argv);
    return out;
}

std::string own_program_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return win32::narrow(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
    return {};
}

result<> start_program(const std::string& program, const std::vector<std::string>& args) {
    auto path = win32::widen(program);
    if (!path || path->empty() || args.empty()) {
        return fail(errc::invalid_argument, "no program to start");
    }
    std::wstring line;
    for (const auto& argument : args) {
        auto wide = win32::widen(argument);
        if (!wide) {
            return fail(errc::invalid_argument, "an argument is not UTF-8");
        }
        line += (line.empty() ? L"" : L" ") + quoted(*wide);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // No handle of ours is inherited: the new instance must not keep the single-instance lock alive.
    if (CreateProcessW(path->c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                       nullptr, nullptr, &startup, &info) == FALSE) {
        return std::unexpected(win32::last_error(errc::io, "cannot start the program again"));
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return {};
}

} // namespace dorvex::platform
