// Shows one native dialog for the dialog tests, which answer it with synthetic keys:
//   dialog_probe question <out> <title> <message>   the Yes/No question, owned by a window of its
//                                                   own ("Dorvex owner"); writes yes or no to <out>
//   dialog_probe save <out> <suggested> <filter> <pattern> <extension>
//                                                   the save dialog; writes the chosen path (UTF-8)
//                                                   or "cancelled" to <out>

#include "runtime/win32/native_dialogs.hpp"

#include <filesystem>
#include <fstream>
#include <shellapi.h>
#include <string>
#include <vector>

namespace {

using namespace dorvex::runtime;

std::string narrow(std::wstring_view text) {
    const int length = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
    return out;
}

HWND make_owner() {
    WNDCLASSW type{};
    type.lpfnWndProc = DefWindowProcW;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"DorvexDialogProbe";
    RegisterClassW(&type);
    HWND owner = CreateWindowExW(0, L"DorvexDialogProbe", L"Dorvex owner", WS_OVERLAPPEDWINDOW, 100, 100, 400,
                                 300, nullptr, nullptr, type.hInstance, nullptr);
    ShowWindow(owner, SW_SHOW);
    return owner;
}

} // namespace

int main() {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        args.push_back(narrow(argv[i]));
    }
    if (args.size() < 2) {
        return 64;
    }
    std::ofstream out(std::filesystem::path(std::u8string(args[1].begin(), args[1].end())), std::ios::binary);
    if (args[0] == "question" && args.size() == 4) {
        HWND owner = make_owner();
        const auto answer = win32::ask_yes_no(owner, {.title = args[2], .message = args[3]});
        out << (answer == YesNoAnswer::yes ? "yes" : "no");
        return 0;
    }
    if (args[0] == "save" && args.size() == 6) {
        const auto chosen = win32::ask_save_path(
            nullptr,
            {.suggested_name = args[2], .filters = {{args[3], {args[4]}}}, .default_extension = args[5]});
        out << (chosen ? *chosen : std::string("cancelled"));
        return 0;
    }
    return 64;
}
