#include "platform/services.hpp"
#include "win32_text.hpp"

#include <windows.h>

namespace dorvex::platform {
namespace {

// A UTF-16 text that the program can carry as UTF-8: no unpaired surrogates.
bool is_valid_utf16(std::wstring_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return false;
            }
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string computer_name_variable() {
    // The C library's getenv answers in the ANSI code page; the wide call has the name as set.
    const DWORD needed = GetEnvironmentVariableW(L"COMPUTERNAME", nullptr, 0);
    if (needed == 0) {
        return {};
    }
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"COMPUTERNAME", value.data(), needed);
    if (length == 0 || length >= needed) {
        return {};
    }
    value.resize(length);
    return is_valid_utf16(value) ? win32::narrow(value) : std::string{};
}

std::string device_name() {
    if (auto name = computer_name_variable(); !name.empty()) {
        return name;
    }
    wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (GetComputerNameW(buffer, &length) != FALSE && is_valid_utf16(std::wstring_view(buffer, length))) {
        return win32::narrow(std::wstring_view(buffer, length));
    }
    return {};
}

} // namespace dorvex::platform
