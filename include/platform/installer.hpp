#pragma once

#include "base/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dorvex::platform {

// How the update server names this platform's packages: a manifest entry is looked up as
// "<target>-<arch>-<bundle_type>", then "<target>-<arch>", and endpoint addresses may name each part.
struct UpdateTarget {
    std::string target;      // the system: "linux" or "windows"
    std::string arch;        // the processor: "x86_64"
    std::string bundle_type; // the installer's kind: "run" (a self-extracting shell script archive on
                             // Linux) or "nsis" (a setup program on Windows)
};

[[nodiscard]] UpdateTarget update_target();

// The file name ending that the system's installers carry (".run" on Linux, ".exe" on Windows).
[[nodiscard]] std::string_view installer_extension();

// Writes the package into a new folder private to the user, under `name_stem` followed by the
// installer extension, and starts it, detached from this process, in update mode: it runs without
// questions, replaces the program and starts it again with `forwarded` (each its own argument).
// On Linux it is first run with --check and waited for (at most two minutes): the libraries it needs,
// an install folder that can hold and run programs, free space and its payload's checksum are tried
// before this process ends, and a failed check is a failed start. It is then started through
// /bin/sh, which works on a temporary folder mounted noexec, and in update mode it always starts the
// launcher again, the old version when the install did not finish; on
// Windows through ShellExecuteExW with "/P /UPDATE /R /ARGS <forwarded, quoted>", and a refused
// elevation is a failure. Success means the installer process exists; the caller is then expected
// to end. A failure (the package could not be written, is no installer, or cannot be started) is
// reported and leaves nothing behind. Blocks while the check runs: call it from a worker.
[[nodiscard]] result<> start_installer(std::span<const std::uint8_t> package, std::string_view name_stem,
                                       const std::vector<std::string>& forwarded);

// Removes the private folders that earlier updates started installers from, where the installer
// cannot remove them itself: on Windows a program cannot delete the file it runs from, so every
// update would leave a copy of its installer in the user's temporary folder. A folder still in use
// (its installer running) stays for a later start. Only folders of the updater's own naming that
// hold plain files are touched; nothing is reported. On Linux the installer removes its own folder,
// and this does nothing.
void remove_leftover_installers() noexcept;

// This process's own command-line arguments after the program name; empty when unknown.
[[nodiscard]] std::vector<std::string> own_arguments();

} // namespace dorvex::platform
