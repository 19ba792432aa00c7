#include "platform/process_hardening.hpp"

// <windows.h> must come before the other system headers.
// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <cstdlib>

namespace dorvex::platform {
namespace {

// Other processes, the user's own included, may see the program run, wait for it and end it, but
// neither read or write its memory, nor start threads in it, nor take its handles. The owner could
// still change this list back (an owner may always rewrite an object's access list), so this keeps
// ordinary programs out, not a determined one of the same user.
void restrict_process_access() noexcept {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == FALSE) {
        return;
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    auto* user = static_cast<TOKEN_USER*>(LocalAlloc(LPTR, size));
    if (user != nullptr && GetTokenInformation(token, TokenUser, user, size, &size) != FALSE) {
        constexpr DWORD allowed =
            SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | READ_CONTROL;
        EXPLICIT_ACCESSW entries[2]{};
        PSID system = nullptr;
        SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
        AllocateAndInitializeSid(&nt_authority, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system);
        for (int i = 0; i < 2; ++i) {
            entries[i].grfAccessPermissions = allowed;
            entries[i].grfAccessMode = SET_ACCESS;
            entries[i].grfInheritance = NO_INHERITANCE;
            entries[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
        }
        entries[0].Trustee.ptstrName = static_cast<LPWSTR>(user->User.Sid);
        entries[1].Trustee.ptstrName = static_cast<LPWSTR>(system);
        PACL list = nullptr;
        if (system != nullptr && SetEntriesInAclW(2, entries, nullptr, &list) == ERROR_SUCCESS) {
            SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            list, nullptr);
            LocalFree(list);
        }
        if (system != nullptr) {
            FreeSid(system);
        }
    }
    LocalFree(user);
    CloseHandle(token);
}

} // namespace

void harden_process() noexcept {
    // No crash report with a memory dump leaves the machine or lands on the disk for this program,
    // and no system dialog offers one.
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        // Taken from the system's own folder at run time: this compiler's werapi.h does not compile.
        if (HMODULE wer = LoadLibraryExW(L"wer.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            using exclude_function = HRESULT(WINAPI*)(PCWSTR, BOOL);
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
            auto exclude = reinterpret_cast<exclude_function>(
                reinterpret_cast<void*>(GetProcAddress(wer, "WerAddExcludedApplication")));
            if (exclude != nullptr) {
                (void)exclude(program, FALSE);
            }
        }
    }
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    restrict_process_access();
    // Libraries are never looked for in the current folder, and a corrupted heap ends the process
    // instead of being used further.
    SetDllDirectoryW(L"");
    SetSearchPathMode(BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE | BASE_SEARCH_PATH_PERMANENT);
    HeapSetInformation(nullptr, HeapEnableTerminationOnCorruption, nullptr, 0);
    // Read by libcurl (from the C runtime's copy of the environment) and by the engine's processes
    // (from the system's, which they inherit); a key log is never wanted in a released program.
    (void)_wputenv_s(L"SSLKEYLOGFILE", L"");
    SetEnvironmentVariableW(L"SSLKEYLOGFILE", nullptr);
}

} // namespace dorvex::platform
