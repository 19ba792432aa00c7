#pragma once

#include "base/result.hpp"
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
// entered the server's interface first. Every failure ends silently in the phase "none"; only a
// failed installer start is remembered, for a day, in the declined-update record.
void run_update_task(ShellContext& context, runtime::App& app, result<std::unique_ptr<UpdateSource>> updater);

// The updater for this program, configured from the build: endpoints from the settings document,
// the trusted key, the running version and the certificates trusted for development.
[[nodiscard]] result<std::unique_ptr<UpdateSource>> build_program_updater(const ShellContext& context);

} // namespace dorvex::shell
