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

namespace dorvex::platform {
namespace {

// A new folder under the user's temporary folder (which only the user and the system may enter),
// created exclusively, so that no one can have planted a file in it.
result<std::filesystem::path> new_private_folder() {
    std::array<wchar_t, MAX_PATH + 1> base{};
    const DWORD length = GetTempPathW(static_cast<DWORD>(base.size()), base.data());
    if (length == 0 || length > base.size()) {
        return std::unexpected(win32::last_error(errc::io, "no temporary folder"));
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::array<std::uint8_t, 8> noise{};
        if (auto drawn = random_bytes(noise); !drawn) {
            return std::unexpected(drawn.error());
        }
        std::wstring name = L"dorvex-update-";
        for (const auto b : noise) {
            constexpr wchar_t digits[] = L"0123456789abcdef";
            name += digits[b >> 4u];
            name += digits[b & 0xFu];
        }
        std::filesystem::path folder = std::filesystem::path(std::wstring(base.data(), length)) / name;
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
