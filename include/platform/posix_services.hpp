#pragma once

// The POSIX implementations' own factories and helpers, with the folders that tests choose. The
// shell never includes this header; it takes the neutral platform/system_services.hpp.

#include "platform/secret_store.hpp"
#include "platform/system_services.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace dorvex::platform {

// The application identifier: the name of the shell's folders under the user's data and config homes.
inline constexpr const char* data_folder_name = "com.dorvex.shell";

// The per-user file store. By default its folder is ${XDG_DATA_HOME:-$HOME/.local/share}/com.dorvex.shell;
// tests pass a folder of their own. The folder is created (0700) by the first store, never by a reader;
// one that belongs to another user or that others may write to is refused. Files it stores are 0600.
[[nodiscard]] std::unique_ptr<FileStore>
make_file_store(std::optional<std::filesystem::path> data_folder = {});

// The store behind FileStore::store_file, for callers that keep files outside the data folder: the bytes
// go to a hidden temporary of a unique name beside the target (".<name>.XXXXXX", created exclusively and
// locked while it is written), are flushed to the disk, and the temporary is renamed over the target;
// then the folder is flushed too. A failure before the rename removes the temporary and leaves the
// target as it was; once the rename has happened the store has succeeded (a failed folder flush is only
// logged). Temporaries of the same target that a killed writer left (unlocked, so no writer holds them)
// are removed first.
[[nodiscard]] result<> store_file_atomically(const std::filesystem::path& target,
                                             std::span<const std::uint8_t> data);

// The writer behind UserFiles::write_file (see there).
[[nodiscard]] result<> write_user_file(const std::filesystem::path& target,
                                       std::span<const std::uint8_t> data);

// User-scoped sealing: XChaCha20-Poly1305 under a 256-bit key of the user's own.
//
// With a secret store (the program's own data protection passes the Secret Service) the key lives
// there, under the user's session, and nowhere on the disk. Without one, or while the store does not
// answer, the key lives in ${XDG_CONFIG_HOME:-$HOME/.config}/com.dorvex.shell/data-protection.key
// (0600), made on first use. A key file found while the store answers moves into the store, and the
// file then holds only a marker saying so: from then on nothing is sealed or opened while the store
// does not answer (a new file key would cost the saved login and the device identity). Tests pass a
// key file and a store of their own; without a store only the key file is used.
[[nodiscard]] std::unique_ptr<DataProtection>
make_data_protection(std::optional<std::filesystem::path> key_file = {},
                     std::unique_ptr<SecretStore> store = nullptr);

} // namespace dorvex::platform
