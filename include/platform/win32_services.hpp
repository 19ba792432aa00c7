#pragma once

// The Win32 implementations' own factories and helpers, with the folders that tests choose. The
// shell never includes this header; it takes the neutral platform/system_services.hpp.

#include "platform/system_services.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace dorvex::platform {

// The application identifier: the name of the shell's folder in the user's local application data.
inline constexpr const char* data_folder_name = "com.dorvex.shell";

// The per-user file store. By default its folder is the known folder LocalAppData followed by the
// application identifier (the folder's own permissions keep it to the user); tests pass a folder of
// their own. The folder is created by the first store, never by a reader.
[[nodiscard]] std::unique_ptr<FileStore>
make_file_store(std::optional<std::filesystem::path> data_folder = {});

// The store behind FileStore::store_file: the bytes go to a new temporary of a unique name beside
// the target (".<name>.<process id>-<random>.tmp", created exclusively and opened without sharing),
// are flushed to the disk (FlushFileBuffers) and the temporary replaces the target (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH). A reader therefore sees the old or the new
// content whole. A failure before the rename removes the temporary and leaves the target as it was.
// A target held open by a reader that does not share deletion is retried for a short while before
// the store fails. Temporaries of the same target left by a writer that was killed (its process is
// gone) are removed first.
[[nodiscard]] result<> store_file_atomically(const std::filesystem::path& target,
                                             std::span<const std::uint8_t> data);

// The writer behind UserFiles::write_file: the same replacement, keeping the replaced file's
// security and attributes (ReplaceFileW); only a plain file (or none) is replaced.
[[nodiscard]] result<> write_user_file(const std::filesystem::path& target,
                                       std::span<const std::uint8_t> data);

// Data protection for the current Windows user (CryptProtectData without entropy or prompt).
[[nodiscard]] std::unique_ptr<DataProtection> make_data_protection();

} // namespace dorvex::platform
