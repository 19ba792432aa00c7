#include "win32_text.hpp"

#include <climits>
#include <windows.h>

namespace dorvex::platform::win32 {

result<std::wstring> widen(std::string_view text) {
    if (text.empty()) {
        return std::wstring{};
    }
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        return fail(errc::invalid_argument, "text too long for the system");
    }
    const int length = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (units <= 0) {
        return fail(errc::invalid_argument, "text is not valid UTF-8");
    }
    std::wstring out(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), units);
    return out;
}

std::wstring widen_lossy(std::string_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    // Without MB_ERR_INVALID_CHARS an ill-formed sequence becomes U+FFFD instead of failing.
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    if (units <= 0) {
        return {};
    }
    std::wstring out(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), units);
    return out;
}

std::string narrow(std::wstring_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    // Without WC_ERR_INVALID_CHARS an unpaired surrogate turns into U+FFFD instead of failing.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return {};
    }
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
    return out;
}

error system_error(errc code, std::string_view what, unsigned long win32_code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        win32_code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 ? narrow(std::wstring_view(buffer, length)) : std::string{};
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    std::string message(what);
    message += ": ";
    message += text.empty() ? "error " + std::to_string(win32_code) : text;
    message += " (" + std::to_string(win32_code) + ")";
    return error{code, std::move(message)};
}

error last_error(errc code, std::string_view what) {
    return system_error(code, what, GetLastError());
}

} // namespace dorvex::platform::win32
