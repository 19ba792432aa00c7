#pragma once

// Handles and the security of the objects the Windows services share with other processes.

#include "base/result.hpp"

#include <string>
#include <utility>
#include <windows.h>

namespace dorvex::platform::win32 {

// Owns a kernel handle; both null and INVALID_HANDLE_VALUE mean "none".
class unique_handle {
public:
    unique_handle() = default;
    explicit unique_handle(HANDLE handle) : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    unique_handle(unique_handle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    unique_handle& operator=(unique_handle&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.m_handle, nullptr));
        }
        return *this;
    }
    unique_handle(const unique_handle&) = delete;
    unique_handle& operator=(const unique_handle&) = delete;
    ~unique_handle() { reset(); }

    [[nodiscard]] HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    void reset(HANDLE handle = nullptr) {
        if (m_handle != nullptr) {
            CloseHandle(m_handle);
        }
        m_handle = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    }

private:
    HANDLE m_handle = nullptr;
};

// The current user's SID in its text form (S-1-5-21-...).
[[nodiscard]] result<std::wstring> current_user_sid_text();

// A message-mode pipe for local clients of the current user only: its security descriptor grants
// this user alone (no inherited entries), remote clients are rejected, and it must be the first
// instance of its name, so that a pipe someone else made first is never served as ours.
[[nodiscard]] result<unique_handle> create_private_pipe(const std::wstring& name);

// Whether the process runs as the current user in the current session.
[[nodiscard]] bool is_same_user_and_session(DWORD process_id);

} // namespace dorvex::platform::win32
