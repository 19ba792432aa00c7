#include "platform/installer.hpp"

#include "platform/install_kind.hpp"
#include "platform/installer_arguments.hpp"
#include "platform/paths.hpp"
#include "platform/win32_services.hpp"
#include "win32_text.hpp"

// <windows.h> must come before the other system headers.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <array>
#include <optional>
#include <string_view>

namespace dorvex::platform {
namespace {

// The updater's folders: this prefix and 16 hexadecimal digits of noise.
constexpr std::wstring_view folder_prefix = L"dorvex-update-";
constexpr std::size_t folder_noise_digits = 16;

std::optional<std::wstring> temporary_folder() {
    std::array<wchar_t, MAX_PATH + 1> base{};
    const DWORD length = GetTempPathW(static_cast<DWORD>(base.size()), base.data());
    if (length == 0 || length > base.size()) {
        return std::nullopt;
    }
    return std::wstring(base.data(), length);
}

// A new folder under the user's temporary folder (which only the user and the system may enter),
// created exclusively, so that no one can have planted a file in it.
result<std::filesystem::path> new_private_folder() {
    const auto base = temporary_folder();
    if (!base) {
        return std::unexpected(win32::last_error(errc::io, "no temporary folder"));
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::array<std::uint8_t, 8> noise{};
        if (auto drawn = random_bytes(noise); !drawn) {
            return std::unexpected(drawn.error());
        }
        std::wstring name(folder_prefix);
        for (const auto b : noise) {
            constexpr wchar_t digits[] = L"0123456789abcdef";
            name += digits[b >> 4u];
            name += digits[b & 0xFu];
        }
        std::filesystem::path folder = std::filesystem::path(*base) / name;
        if (CreateDirectoryW(folder.c_str(), nullptr) != FALSE) {
            return folder;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return std::unexpected(win32::last_error(errc::io, "cannot create a folder for the installer"));
        }
    }
    return fail(errc::io, "no free name for the installer's folder");
}

void remove_quietly(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

bool is_own_folder_name(std::wstring_view name) {
    return name.size() == folder_prefix.size() + folder_noise_digits && name.starts_with(folder_prefix) &&
           name.substr(folder_prefix.size()).find_first_not_of(L"0123456789abcdef") ==
               std::wstring_view::npos;
}

// Calls `found` with each entry of `pattern` (a FindFirstFileW pattern) but "." and "..".
template <class F> void each_entry(const std::wstring& pattern, F found) {
    WIN32_FIND_DATAW entry{};
    HANDLE search =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring_view name(entry.cFileName);
        if (name != L"." && name != L"..") {
            found(entry);
        }
    } while (FindNextFileW(search, &entry) != FALSE);
    FindClose(search);
}

constexpr DWORD not_plain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;

} // namespace

UpdateTarget update_target() {
    return UpdateTarget{.target = "windows", .arch = "x86_64", .bundle_type = "nsis"};
}

std::string_view installer_extension() {
    return ".exe";
}

InstallKind install_kind() {
    return InstallKind::per_user;
}

result<> start_installer(std::span<const std::uint8_t> package, std::string_view name_stem,
                         const std::vector<std::string>& forwarded) {
    auto folder = new_private_folder();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    // A stem that is not valid UTF-8 would come out of the conversion with U+FFFD in it; refuse it
    // rather than start a file of another name.
    const std::filesystem::path stem = path_from_utf8(name_stem);
    if (name_stem.empty() || path_to_utf8(stem) != name_stem ||
        stem.native().find_first_of(L"\\/:*?\"<>|") != std::wstring::npos) {
        remove_quietly(*folder);
        return fail(errc::invalid_argument, "the installer's name is not a plain file name");
    }
    const std::filesystem::path installer = *folder / (stem.native() + L".exe");
    if (auto stored = store_file_atomically(installer, package); !stored) {
        remove_quietly(*folder);
        return stored;
    }
    const auto parameters = win32::widen(installer_update_parameters(forwarded));
    if (!parameters) {
        remove_quietly(*folder);
        return std::unexpected(parameters.error());
    }
    // The shell's "open" verb asks for elevation as the installer's manifest demands; a refusal comes
    // back as ERROR_CANCELLED and counts as a failure, so that the declined version is recorded.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = installer.c_str();
    info.lpParameters = parameters->c_str();
    info.lpDirectory = folder->c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info) == FALSE) {
        const DWORD code = GetLastError();
        remove_quietly(*folder);
        return std::unexpected(win32::system_error(code == ERROR_CANCELLED ? errc::refused : errc::io,
                                                   "cannot start the installer", code));
    }
    return {};
}

void remove_leftover_installers() noexcept {
    try {
        const auto base = temporary_folder();
        if (!base) {
            return;
        }
        // Never through a link: a folder or file that is a reparse point is left as it is, so that
        // nothing outside the temporary folder can be reached. Only plain files directly inside are
        // deleted (the updater writes one there); a folder that keeps anything else stays.
        each_entry(*base + std::wstring(folder_prefix) + L"*", [&](const WIN32_FIND_DATAW& folder) {
            if ((folder.dwFileAttributes & not_plain) != FILE_ATTRIBUTE_DIRECTORY ||
                !is_own_folder_name(folder.cFileName)) {
                return;
            }
            const std::wstring path = *base + folder.cFileName;
            each_entry(path + L"\\*", [&](const WIN32_FIND_DATAW& file) {
                if ((file.dwFileAttributes & not_plain) == 0) {
                    // A running installer's file cannot be deleted; it goes at a later start.
                    (void)DeleteFileW((path + L"\\" + file.cFileName).c_str());
                }
            });
            (void)RemoveDirectoryW(path.c_str());
        });
    } catch (...) {
        // Out of memory for a path: the folders stay until a later start.
    }
}

std::vector<std::string> own_arguments() {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) {
        return {};
    }
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) {
        out.push_back(win32::narrow(argv[i]));
    }
    LocalFree(argv);
    return out;
}

} // namespace dorvex::platform
