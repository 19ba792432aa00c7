#pragma once

// Small POSIX file helpers shared by the platform's own implementation files (not a public header).

#include "base/result.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace dorvex::platform::posix {

// "<what>: <system error text>" for the current errno.
[[nodiscard]] std::string errno_text(std::string_view what, int error_number);

// An XDG base folder: the variable when it names an absolute path, else $HOME (or the password
// database's home) joined with the fallback, e.g. ".local/share".
[[nodiscard]] result<std::filesystem::path> xdg_folder(const char* variable, std::string_view fallback);

// The folder for temporary files: TMPDIR when it names an absolute path, else /tmp. The installer
// finds the program's lock by the same rule, so TMP, TEMP and the like are not read. Whether the
// folder exists is for the caller to find out; this never fails.
[[nodiscard]] std::filesystem::path temporary_folder();

// Creates the folder and every missing ancestor; the folders created here are private (0700).
[[nodiscard]] result<> make_private_folders(const std::filesystem::path& folder);

// Whether a folder may hold the shell's files: it must belong to this user and be writable by nobody
// else, or another local user could swap or read what is stored there.
enum class missing_folder { allowed, refused };
[[nodiscard]] result<> check_private_folder(const std::filesystem::path& folder, missing_folder missing);

// The permissions a replaced file gets: private to the user, or those of the file it replaces (a new
// file then gets what the user's umask allows, as any other program's new file would).
enum class file_mode { private_to_user, like_the_target };

// Replaces the target's whole content: the bytes go to a temporary beside the target, reach the
// disk, and the temporary is renamed over the target. Where the file system allows it the temporary
// has no name while it is written (O_TMPFILE) and is linked under a unique one only just before the
// rename, so that a writer killed meanwhile leaves nothing in the folder; elsewhere it is named from
// the start (created exclusively, so never through a link planted there). Either is locked until
// renamed. On failure the target is untouched and the
// temporary is removed. Once the rename has happened the new content is in place: a failure to flush the
// folder after it is only logged.
[[nodiscard]] result<> replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> data,
                                    file_mode mode);

// The start of the temporaries' names of a target: ".<name>." (six letters or digits follow).
[[nodiscard]] std::string temporary_prefix(const std::filesystem::path& target);
[[nodiscard]] bool is_temporary_of(std::string_view entry, std::string_view prefix);

// Removes the temporaries of this target that a killed writer left behind: those whose lock can be
// taken (a writer holds its temporary's lock until the rename). Links, pipes and folders of such a
// name are left alone. Failures are ignored: a leftover costs space, never correctness.
void remove_stale_temporaries(const std::filesystem::path& target);

// Writes all bytes to the descriptor, retrying short writes and interrupted calls.
[[nodiscard]] result<> write_all(int fd, std::span<const std::uint8_t> data,
                                 const std::filesystem::path& path);

// Flushes a folder's entries (a rename in it) to the disk. File systems that cannot sync a folder
// are accepted as they are.
[[nodiscard]] result<> sync_folder(const std::filesystem::path& folder);

} // namespace dorvex::platform::posix
