// The installer tests' eyes inside wine:
//   installer_probe describe-sddl <sddl>
//       prints what a security descriptor lets whom do, in words: "protected" when its access list
//       inherits nothing, the owner, then one "<who>:<rights>:<inheritance>" per allowed entry
//       (who: SYSTEM, Administrators, Users or the SID; rights: full, read-execute, or "writes" with
//       the mask when anything beyond reading and running is granted); "denied <who>" for deny entries
//   installer_probe answer <title> <button> <out> <seconds>
//       waits for a message box titled <title>, writes its text (UTF-8) to <out>, and presses
//       <button> (yes or no) 1.5 s later (time for a screenshot); exits 1 when no such box appeared
//   installer_probe run <command line>
//       runs the command line exactly as given (as Windows runs a registered uninstall command),
//       waits for it and exits with its status
//   installer_probe hold <file> <flag>
//       keeps <file> open without sharing it for writing, as a program running from it does (in any
//       session), until the file <flag> exists (at most a minute); writes <flag>.held once it holds it
//   installer_probe wizard <title> <seconds> [<out>]
//       waits for the installer's own window (the one with Back and Next), whose title begins with
//       <title> (the page's name follows it); exits 1 when it did not appear in time. With <out>,
//       writes the texts of the windows inside it, one a line (UTF-8), a second after it appeared

#include <aclapi.h>
#include <cstdio>
#include <fstream>
#include <sddl.h>
#include <shellapi.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

std::string narrow(const std::wstring& text) {
    const int length = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), length, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::string sid_name(PSID sid) {
    for (const auto& [type, name] :
         {std::pair{WinLocalSystemSid, "SYSTEM"}, std::pair{WinBuiltinAdministratorsSid, "Administrators"},
          std::pair{WinBuiltinUsersSid, "Users"}}) {
        BYTE known[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof(known);
        if (CreateWellKnownSid(type, nullptr, known, &size) != FALSE && EqualSid(sid, known) != FALSE) {
            return name;
        }
    }
    LPWSTR text = nullptr;
    std::string out = "?";
    if (ConvertSidToStringSidW(sid, &text) != FALSE) {
        out = narrow(text);
        LocalFree(text);
    }
    return out;
}

// Reading and running a file or folder; the two masks share SYNCHRONIZE and READ_CONTROL.
constexpr ACCESS_MASK read_execute =
    FILE_GENERIC_READ | FILE_GENERIC_EXECUTE; // NOLINT(misc-redundant-expression)

std::string rights(ACCESS_MASK mask) {
    GENERIC_MAPPING files{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    MapGenericMask(&mask, &files);
    if (mask == FILE_ALL_ACCESS) {
        return "full";
    }
    if ((mask & ~read_execute) == 0) {
        return mask == read_execute ? "read-execute" : "read-part";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "writes(0x%lx)", static_cast<unsigned long>(mask));
    return text;
}

std::string inheritance(BYTE flags) {
    std::string out;
    out += (flags & OBJECT_INHERIT_ACE) != 0 ? "OI" : "";
    out += (flags & CONTAINER_INHERIT_ACE) != 0 ? "CI" : "";
    out += (flags & INHERIT_ONLY_ACE) != 0 ? "IO" : "";
    return out.empty() ? "this" : out;
}

int describe_sddl(const std::wstring& sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                             nullptr) == FALSE) {
        std::printf("unreadable\n");
        return 1;
    }
    std::string out;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    out += (control & SE_DACL_PROTECTED) != 0 ? "protected" : "inheriting";
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    out += " owner=" + (owner != nullptr ? sid_name(owner) : std::string("none"));
    BOOL present = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    if (present == FALSE || dacl == nullptr) {
        out += " no-dacl";
    } else {
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* entry = nullptr;
            GetAce(dacl, i, &entry);
            const auto* header = static_cast<ACE_HEADER*>(entry);
            if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
                auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
                out += " " + sid_name(&allowed->SidStart) + ":" + rights(allowed->Mask) + ":" +
                       inheritance(header->AceFlags);
            } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
                out += " denied " + sid_name(&static_cast<ACCESS_DENIED_ACE*>(entry)->SidStart);
            } else {
                out += " other-entry";
            }
        }
    }
    LocalFree(descriptor);
    std::printf("%s\n", out.c_str());
    return 0;
}

struct Search {
    std::wstring title;
    bool box = true;
    HWND found = nullptr;
};

BOOL CALLBACK find_box(HWND window, LPARAM context) {
    // EnumWindows hands our pointer back as an LPARAM.
    auto* search = reinterpret_cast<Search*>(context); // NOLINT(performance-no-int-to-ptr)
    wchar_t type[64] = {};
    wchar_t title[256] = {};
    GetClassNameW(window, type, 64);
    GetWindowTextW(window, title, 256);
    const std::wstring_view shown(title);
    if (IsWindowVisible(window) == FALSE || std::wstring_view(type) != L"#32770" ||
        (search->box ? shown != search->title : !shown.starts_with(search->title))) {
        return TRUE;
    }
    // A Yes/No message box has the buttons Yes and No; the installer's own window, of the same
    // title and class, has Next (IDOK) and Back (3) instead.
    const bool box = GetDlgItem(window, IDYES) != nullptr && GetDlgItem(window, IDNO) != nullptr;
    const bool wizard = GetDlgItem(window, IDOK) != nullptr && GetDlgItem(window, 3) != nullptr;
    if (search->box ? box : wizard) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND wait_for(const std::wstring& title, bool box, int seconds) {
    Search search{title, box};
    for (int i = 0; i < seconds * 10 && search.found == nullptr; ++i) {
        EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr) {
            Sleep(100);
        }
    }
    return search.found;
}

int answer(const std::wstring& title, const std::wstring& button, const std::wstring& out_path, int seconds) {
    Search search{title};
    search.found = wait_for(title, true, seconds);
    if (search.found == nullptr) {
        return 1;
    }
    wchar_t text[4096] = {};
    GetDlgItemTextW(search.found, 0xFFFF, text, 4096);
    std::ofstream(out_path.c_str(), std::ios::binary) << narrow(text);
    Sleep(1500);
    const int id = button == L"yes" ? IDYES : IDNO;
    PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(search.found, id)));
    return 0;
}

BOOL CALLBACK collect_text(HWND window, LPARAM context) {
    auto* lines = reinterpret_cast<std::string*>(context); // NOLINT(performance-no-int-to-ptr)
    wchar_t text[1024] = {};
    if (GetWindowTextW(window, text, 1024) > 0) {
        *lines += narrow(text) + "\n";
    }
    return TRUE;
}

int wizard(const std::wstring& title, int seconds, const std::wstring& out_path) {
    HWND found = wait_for(title, false, seconds);
    if (found == nullptr) {
        return 1;
    }
    if (!out_path.empty()) {
        Sleep(1000);
        std::string lines;
        EnumChildWindows(found, collect_text, reinterpret_cast<LPARAM>(&lines));
        std::ofstream(out_path.c_str(), std::ios::binary) << lines;
    }
    return 0;
}

int run(std::wstring line) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process) == FALSE) {
        return 127;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

int hold(const std::wstring& file, const std::wstring& flag) {
    HANDLE held =
        CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        return 1;
    }
    std::ofstream((flag + L".held").c_str()) << "";
    for (int i = 0; i < 600 && GetFileAttributesW(flag.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) {
        Sleep(100);
    }
    CloseHandle(held);
    return 0;
}

} // namespace

int main() {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::vector<std::wstring> args(argv + 1, argv + count);
    if (args.size() == 2 && args[0] == L"describe-sddl") {
        return describe_sddl(args[1]);
    }
    if (args.size() == 2 && args[0] == L"run") {
        return run(args[1]);
    }
    if (args.size() == 3 && args[0] == L"hold") {
        return hold(args[1], args[2]);
    }
    if ((args.size() == 3 || args.size() == 4) && args[0] == L"wizard") {
        return wizard(args[1], _wtoi(args[2].c_str()), args.size() == 4 ? args[3] : std::wstring());
    }
    if (args.size() == 5 && args[0] == L"answer") {
        return answer(args[1], args[2], args[3], _wtoi(args[4].c_str()));
    }
    return 64;
}
