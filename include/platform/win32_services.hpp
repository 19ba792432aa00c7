#pragma once

#include "platform/services.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace dorvex::platform {

// The application identifier: the name of the shell's folder in the user's local application data.
inline constexpr const char* data_folder_name = "com.dorvex.shell";

// The per-user file store. By default its folder is the known folder LocalAppData followed by the
// application identifier; tests pass a folder of their own. The folder is created by the first
// store, never by a reader.
[[nodiscard]] std::unique_ptr<FileStore>
make_file_store(std::optional<std::filesystem::path> data_folder = {});

// The store behind FileStore::store_file: the bytes go to a new temporary of a unique name beside
// the target, are flushed to the disk (FlushFileBuffers) and the temporary replaces the target
// (MoveFileExW with MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH). A reader therefore sees
// the old or the new content whole. A failure before the rename removes the temporary and leaves
// the target as it was. A target held open by a reader that does not share deletion is retried for
// a short while before the store fails.
[[nodiscard]] result<> store_file_atomically(const std::filesystem::path& target,
                                             std::span<const std::uint8_t> data);

// Data protection for the current Windows user (CryptProtectData without entropy or prompt).
[[nodiscard]] std::unique_ptr<DataProtection> make_data_protection();

// The system clock and the monotonic clock.
[[nodiscard]] std::unique_ptr<Clock> make_system_clock();

// The Win32 services, owned together, with the non-owning view the shell takes.
struct Win32Services {
    std::unique_ptr<DataProtection> protection;
    std::unique_ptr<FileStore> files;
    std::unique_ptr<Clock> clock;

    [[nodiscard]] Services view() const { return Services{protection.get(), files.get(), clock.get()}; }
};

[[nodiscard]] Win32Services win32_services();

} // namespace dorvex::platform
