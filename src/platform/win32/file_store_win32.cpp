#include "platform/win32_services.hpp"
#include "win32_text.hpp"

// <windows.h> must come before the other system headers.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <array>
#include <limits>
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
        return fail(errc::io, "cannot create " + win32::narrow(folder.native()) + ": " + ec.message());
    }
    return {};
}

// A temporary name beside the target that no one else uses: the target's name, a random part and
// ".tmp". Created with CREATE_NEW, so two writers never share one.
result<std::pair<std::filesystem::path, HANDLE>> create_temporary(const std::filesystem::path& target) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::array<std::uint8_t, 6> noise{};
        if (auto drawn = random_bytes(noise); !drawn) {
            return std::unexpected(drawn.error());
        }
        std::wstring name = L"." + target.filename().native() + L".";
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
        std::unique_ptr<void, handle_closer> file(raw);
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
    return std::unexpected(
        win32::system_error(errc::io, "cannot replace " + win32::narrow(target.native()), code));
}

class Win32FileStore final : public FileStore {
public:
    explicit Win32FileStore(std::optional<std::filesystem::path> folder) : m_folder(std::move(folder)) {}

    result<std::filesystem::path> data_folder() override {
        if (m_folder) {
            return *m_folder;
        }
        auto base = local_app_data();
        if (!base) {
            return base;
        }
        return *base / data_folder_name;
    }

    result<> store_file(const std::filesystem::path& target, std::span<const std::uint8_t> data) override {
        return store_file_atomically(target, data);
    }

private:
    std::optional<std::filesystem::path> m_folder;
};

} // namespace

result<> store_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> data) {
    if (auto made = make_folders(target.parent_path()); !made) {
        return made;
    }
    return replace_file(target, data, keep::nothing);
}

result<> write_user_file(const std::filesystem::path& target, std::span<const std::uint8_t> data) {
    // Only a plain file can be replaced by renaming; a device or a folder must never be swapped for
    // a file of the same name.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return fail(errc::io, win32::narrow(target.native()) + " is not a plain file");
    }
    return replace_file(target, data, keep::target_security);
}

std::unique_ptr<FileStore> make_file_store(std::optional<std::filesystem::path> data_folder) {
    return std::make_unique<Win32FileStore>(std::move(data_folder));
}

} // namespace dorvex::platform
