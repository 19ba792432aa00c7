#include "folder_store.hpp"
#include "platform/paths.hpp"
#include "platform/win32_services.hpp"
#include "win32_text.hpp"

// <windows.h> must come before the other system headers.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <array>
#include <cwchar>
#include <limits>
#include <string>
#include <thread>

namespace dorvex::platform {
namespace {

struct handle_closer {
    void operator()(HANDLE handle) const {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};
using unique_handle = std::unique_ptr<void, handle_closer>;

result<std::filesystem::path> local_app_data() {
    PWSTR folder = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
    if (FAILED(hr) || folder == nullptr) {
        CoTaskMemFree(folder);
        return std::unexpected(win32::system_error(errc::not_found, "no local application-data folder",
                                                   static_cast<unsigned long>(hr)));
    }
    std::filesystem::path path(folder);
    CoTaskMemFree(folder);
    return path;
}

result<> make_folders(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return fail(errc::io, "cannot create " + path_to_utf8(folder) + ": " + ec.message());
    }
    return {};
}

// The start of the temporaries' names of a target: ".<name>.". The process id follows, then a
// dash, a random part and ".tmp".
std::wstring temporary_prefix(const std::filesystem::path& target) {
    return L"." + target.filename().native() + L".";
}

// A temporary name beside the target that no one else uses. Created with CREATE_NEW and without
// sharing, so two writers never share one and no one removes it while it is written.
result<std::pair<std::filesystem::path, HANDLE>> create_temporary(const std::filesystem::path& target) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::array<std::uint8_t, 6> noise{};
        if (auto drawn = random_bytes(noise); !drawn) {
            return std::unexpected(drawn.error());
        }
        std::wstring name = temporary_prefix(target) + std::to_wstring(GetCurrentProcessId()) + L"-";
        for (const auto b : noise) {
            constexpr wchar_t digits[] = L"0123456789abcdef";
            name += digits[b >> 4u];
            name += digits[b & 0xFu];
        }
        name += L".tmp";
        const std::filesystem::path temporary = target.parent_path() / name;
        HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return std::pair{temporary, file};
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            return std::unexpected(win32::last_error(errc::io, "cannot create a temporary beside the file"));
        }
    }
    return fail(errc::io, "no free temporary name beside the file");
}

// Whether the process that wrote a temporary is gone. A temporary of this process may belong to a
// writer on another thread, and a process that cannot be asked about (another user's) is taken as
// alive: a leftover costs space, never correctness.
bool writer_is_gone(DWORD process_id) {
    if (process_id == GetCurrentProcessId()) {
        return false;
    }
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, process_id);
    if (process == nullptr) {
        return GetLastError() == ERROR_INVALID_PARAMETER;
    }
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// Removes the temporaries of this target that a killed writer left behind. Only plain files of
// the exact name pattern whose writer process has ended are removed; failures are ignored.
void remove_stale_temporaries(const std::filesystem::path& target) {
    const std::wstring prefix = temporary_prefix(target);
    const std::wstring pattern = (target.parent_path() / (prefix + L"*.tmp")).native();
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring_view name(found.cFileName);
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
            name.size() <= prefix.size() + 4 || !name.starts_with(prefix) || !name.ends_with(L".tmp")) {
            continue;
        }
        const std::wstring_view rest = name.substr(prefix.size());
        const auto dash = rest.find(L'-');
        if (dash == 0 || dash == std::wstring_view::npos || dash > 10) {
            continue;
        }
        unsigned long long id = 0;
        bool digits = true;
        for (const wchar_t c : rest.substr(0, dash)) {
            digits = digits && c >= L'0' && c <= L'9';
            id = id * 10 + static_cast<unsigned long long>(c - L'0');
        }
        if (!digits || id > std::numeric_limits<DWORD>::max() || !writer_is_gone(static_cast<DWORD>(id))) {
            continue;
        }
        DeleteFileW((target.parent_path() / std::wstring(name)).c_str());
    } while (FindNextFileW(search, &found) != FALSE);
    FindClose(search);
}

FileContent read_bounded(const std::filesystem::path& path, std::size_t limit) {
    // Writers replace files by renaming, so readers share deletion and never hold a store up.
    unique_handle file(CreateFileW(path.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        // Only a file that is not there is absent; one that exists but cannot be opened (no
        // permission, a folder of that name, a failing disk) must not be taken for a missing one.
        const DWORD code = GetLastError();
        return FileContent{code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ReadStatus::absent
                                                                                        : ReadStatus::failed,
                           {}};
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) == FALSE || size.QuadPart < 0) {
        return {};
    }
    if (static_cast<unsigned long long>(size.QuadPart) > limit) {
        return FileContent{ReadStatus::too_large, {}};
    }
    FileContent out;
    // One byte over the limit tells a file that grew while it was read from one that fits exactly.
    out.content.resize(limit + 1);
    std::size_t got = 0;
    while (got < out.content.size()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(out.content.size() - got, 1u << 24u));
        DWORD n = 0;
        if (ReadFile(file.get(), out.content.data() + got, chunk, &n, nullptr) == FALSE) {
            return {};
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    if (got > limit) {
        return FileContent{ReadStatus::too_large, {}};
    }
    out.content.resize(got);
    out.status = ReadStatus::read;
    return out;
}

result<> write_all(HANDLE file, std::span<const std::uint8_t> data) {
    std::size_t at = 0;
    while (at < data.size()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - at, 1u << 24u));
        DWORD written = 0;
        if (WriteFile(file, data.data() + at, chunk, &written, nullptr) == FALSE || written == 0) {
            return std::unexpected(win32::last_error(errc::io, "cannot write"));
        }
        at += written;
    }
    if (FlushFileBuffers(file) == FALSE) {
        return std::unexpected(win32::last_error(errc::io, "cannot flush"));
    }
    return {};
}

enum class keep { nothing, target_security };

// Writes the temporary, then puts it in the target's place. A reader that holds the target open
// without sharing deletion makes the replacement fail for a moment; it is retried for about a second.
result<> replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> data, keep what) {
    auto made = create_temporary(target);
    if (!made) {
        return std::unexpected(made.error());
    }
    const auto& [temporary, raw] = *made;
    {
        unique_handle file(raw);
        if (auto written = write_all(file.get(), data); !written) {
            file.reset();
            DeleteFileW(temporary.c_str());
            return written;
        }
    }
    DWORD code = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 50; ++attempt) {
        BOOL moved = FALSE;
        // ReplaceFileW keeps the replaced file's security and attributes, as a plain write would.
        if (what == keep::target_security && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
            moved = ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                 nullptr, nullptr);
        } else {
            moved = MoveFileExW(temporary.c_str(), target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        }
        if (moved != FALSE) {
            return {};
        }
        code = GetLastError();
        if (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED && code != ERROR_LOCK_VIOLATION &&
            code != ERROR_UNABLE_TO_REMOVE_REPLACED) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    DeleteFileW(temporary.c_str());
    return std::unexpected(win32::system_error(errc::io, "cannot replace " + path_to_utf8(target), code));
}

class Win32FileStore final : public FolderStore {
public:
    explicit Win32FileStore(std::optional<std::filesystem::path> folder) : m_folder(std::move(folder)) {}

protected:
    // No separator, not "." or "..", no NUL, no drive or stream colon.
    bool is_plain_name(std::string_view name) const override {
        return !name.empty() && name != "." && name != ".." &&
               name.find_first_of("/\\:") == std::string_view::npos &&
               name.find('\0') == std::string_view::npos;
    }

    // The folder's own permissions keep it to the user; it is made by the first store.
    result<std::filesystem::path> folder_for_reading() const override { return folder_path(); }
    result<std::filesystem::path> folder_for_writing() const override { return folder_path(); }

    FileContent read_at(const std::filesystem::path& path, std::size_t limit) override {
        return read_bounded(path, limit);
    }

    result<> store_at(const std::filesystem::path& path, std::span<const std::uint8_t> data) override {
        return store_file_atomically(path, data);
    }

    result<> remove_at(const std::filesystem::path& path) override {
        if (DeleteFileW(path.c_str()) == FALSE) {
            const DWORD code = GetLastError();
            if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
                return std::unexpected(
                    win32::system_error(errc::io, "cannot remove " + path_to_utf8(path), code));
            }
        }
        return {};
    }

    result<> move_aside(const std::filesystem::path& from, const std::filesystem::path& to) override {
        // A folder of the aside's name is not replaced: MoveFileExW refuses it, leaving both.
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
            FALSE) {
            return std::unexpected(
                win32::last_error(errc::io, "cannot set " + path_to_utf8(from) + " aside"));
        }
        return {};
    }

private:
    result<std::filesystem::path> folder_path() const {
        if (m_folder) {
            return *m_folder;
        }
        auto base = local_app_data();
        if (!base) {
            return base;
        }
        return *base / data_folder_name;
    }

    std::optional<std::filesystem::path> m_folder;
};

class Win32UserFiles final : public UserFiles {
public:
    result<> write_file(std::string_view path, std::span<const std::uint8_t> data) override {
        return write_user_file(path_from_utf8(path), data);
    }
};

} // namespace

result<> store_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> data) {
    if (auto made = make_folders(target.parent_path()); !made) {
        return made;
    }
    // A killed writer's temporary would otherwise stay in the folder for good.
    remove_stale_temporaries(target);
    return replace_file(target, data, keep::nothing);
}

result<> write_user_file(const std::filesystem::path& target, std::span<const std::uint8_t> data) {
    // Only a plain file can be replaced by renaming; a device or a folder must never be swapped for
    // a file of the same name.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return fail(errc::io, path_to_utf8(target) + " is not a plain file");
    }
    return replace_file(target, data, keep::target_security);
}

std::unique_ptr<FileStore> make_file_store(std::optional<std::filesystem::path> data_folder) {
    return std::make_unique<Win32FileStore>(std::move(data_folder));
}

std::unique_ptr<UserFiles> make_user_files() {
    return std::make_unique<Win32UserFiles>();
}

} // namespace dorvex::platform
