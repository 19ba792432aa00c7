#include "win32_security.hpp"

#include "win32_text.hpp"

#include <memory>
#include <sddl.h>
#include <vector>

namespace dorvex::platform::win32 {
namespace {

// The TOKEN_USER of a process's token, in a buffer of its own.
std::vector<std::uint8_t> token_user(HANDLE process) {
    HANDLE raw = nullptr;
    if (OpenProcessToken(process, TOKEN_QUERY, &raw) == FALSE) {
        return {};
    }
    unique_handle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) {
        return {};
    }
    std::vector<std::uint8_t> buffer(size);
    if (GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size) == FALSE) {
        return {};
    }
    return buffer;
}

PSID sid_of(std::vector<std::uint8_t>& user) {
    return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

} // namespace

result<std::wstring> current_user_sid_text() {
    auto user = token_user(GetCurrentProcess());
    if (user.empty()) {
        return std::unexpected(last_error(errc::io, "cannot read the current user"));
    }
    LPWSTR text = nullptr;
    if (ConvertSidToStringSidW(sid_of(user), &text) == FALSE) {
        return std::unexpected(last_error(errc::io, "cannot name the current user"));
    }
    std::wstring out(text);
    LocalFree(text);
    return out;
}

result<unique_handle> create_private_pipe(const std::wstring& name) {
    auto sid = current_user_sid_text();
    if (!sid) {
        return std::unexpected(sid.error());
    }
    // Protected DACL: generic all for this user, nothing for anyone else.
    const std::wstring sddl = L"D:P(A;;GA;;;" + *sid + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                             nullptr) == FALSE) {
        return std::unexpected(last_error(errc::io, "cannot describe the pipe's security"));
    }
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    unique_handle pipe(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096, 0,
        &attributes));
    const DWORD code = GetLastError();
    LocalFree(descriptor);
    if (!pipe) {
        return std::unexpected(system_error(code == ERROR_ACCESS_DENIED ? errc::refused : errc::io,
                                            "cannot listen for later starts", code));
    }
    return pipe;
}

bool is_same_user_and_session(DWORD process_id) {
    DWORD ours = 0;
    DWORD theirs = 0;
    if (ProcessIdToSessionId(GetCurrentProcessId(), &ours) == FALSE ||
        ProcessIdToSessionId(process_id, &theirs) == FALSE || ours != theirs) {
        return false;
    }
    unique_handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    if (!process) {
        return false;
    }
    auto mine = token_user(GetCurrentProcess());
    auto peer = token_user(process.get());
    return !mine.empty() && !peer.empty() && EqualSid(sid_of(mine), sid_of(peer)) != FALSE;
}

} // namespace dorvex::platform::win32
