#pragma once

#include "base/result.hpp"
#include "platform/install_kind.hpp"
#include "shell/update/updater.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace dorvex::runtime {
class App;
}

namespace dorvex::shell {

struct ShellContext;

// Download progress: received × 100 / total, the product saturating instead of overflowing,
// capped at 100. Nothing when the total is unknown or zero (the percent then stays where it is).
[[nodiscard]] std::optional<std::uint8_t> download_percent(std::uint64_t received,
                                                           std::optional<std::uint64_t> total);

// The update task: one check per run, then download, verify and install unless the user has
// entered the server's interface first. Every failure ends silently in the phase "none". The
// declined-update record names the version handed to the installer, written before the hand-over
// (no record, no hand-over) and kept when the start fails: a start that finds it for a version other
// than its own holds that version back for a day, one that finds its own removes it.
void run_update_task(ShellContext& context, runtime::App& app, result<std::unique_ptr<UpdateSource>> updater);

// The updater for this program, configured from the build: endpoints from the settings document,
// the trusted key, the running version and the certificates trusted for development. Only a program
// that installs itself gets one: for the others, the error says who updates it.
[[nodiscard]] result<std::unique_ptr<UpdateSource>> build_program_updater(const ShellContext& context);
[[nodiscard]] result<std::unique_ptr<UpdateSource>> build_program_updater(const ShellContext& context,
                                                                          platform::InstallKind kind);

} // namespace dorvex::shell
