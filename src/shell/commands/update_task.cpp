#include "shell/commands/update_task.hpp"

#include "platform/cancel.hpp"
#include "platform/installer.hpp"
#include "runtime/app.hpp"
#include "shell/core/context.hpp"
#include "shell/update/declined_update.hpp"
#include "shell/update/update_mode.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <thread>

namespace dorvex::shell {
namespace {

// The record is a few dozen bytes; anything much larger is not ours and is not read whole.
constexpr std::size_t max_record_bytes = 64u * 1024u;

// How long the task waits for a sign-in's navigation into the server to end before it gives the
// update up for this run: a little over the longest patience of that navigation.
constexpr auto entry_wait_step = std::chrono::milliseconds(100);
constexpr int entry_wait_rounds = 600;

std::uint64_t now_seconds(const ShellContext& context) {
    return unix_seconds(context.services.clock.system_now());
}

// Whether an earlier failed installation still holds this version back. Anything that keeps the
// record from being read counts as no record.
bool declined_recently(const ShellContext& context, const std::string& version) {
    const auto stored = context.services.files.read_file(declined_update_file, max_record_bytes);
    if (stored.status != platform::ReadStatus::read) {
        return false;
    }
    const std::string text(stored.content.begin(), stored.content.end());
    const auto record = parse_declined(text);
    return record && declined_holds(*record, version, now_seconds(context));
}

result<> write_declined(const ShellContext& context, const std::string& version) {
    const auto text = serialize_declined({version, now_seconds(context)});
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return context.services.files.store_file(declined_update_file, bytes);
}

// A record naming the running version was left by the hand-over that installed it: it can never
// hold anything back again, and goes.
void forget_own_record(const ShellContext& context) {
    const auto stored = context.services.files.read_file(declined_update_file, max_record_bytes);
    if (stored.status != platform::ReadStatus::read) {
        return;
    }
    const auto record = parse_declined(std::string(stored.content.begin(), stored.content.end()));
    if (record && !context.config.version.empty() && record->version == context.config.version) {
        (void)context.services.files.remove_file(declined_update_file);
    }
}

} // namespace

std::optional<std::uint8_t> download_percent(std::uint64_t received, std::optional<std::uint64_t> total) {
    if (!total || *total == 0) {
        return std::nullopt;
    }
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t scaled = received > max / 100 ? max : received * 100;
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(100, scaled / *total));
}

void run_update_task(ShellContext& context, runtime::App& app,
                     result<std::unique_ptr<UpdateSource>> updater) {
    auto& gate = context.update_gate;
    // What an earlier update's installer could not remove of itself; before this run starts one.
    platform::remove_leftover_installers();
    if (!updater || !*updater) {
        gate.finish_check_without_update();
        return;
    }
    forget_own_record(context);
    auto& source = **updater;
    const auto found = source.check();
    const std::optional<AvailableUpdate> offer = found ? *found : std::nullopt;
    if (!offer) {
        gate.finish_check_without_update();
        return;
    }
    const AvailableUpdate& update = *offer;
    if (declined_recently(context, update.version)) {
        gate.finish_check_without_update();
        return;
    }
    if (!gate.begin_download(update.version)) {
        return;
    }
    std::uint64_t received = 0;
    const auto package = source.download(update, [&](std::size_t chunk, std::optional<std::uint64_t> total) {
        received += chunk;
        // The lock is taken only when there is a percentage to publish.
        if (const auto percent = download_percent(received, total)) {
            gate.set_progress(*percent);
        }
    });
    if (!package) {
        gate.finish_check_without_update();
        return;
    }
    // A sign-in on its way into the server decides first: the package is dropped when its page
    // commits, and installed when the navigation is lost.
    // A program that is ending does not wait.
    for (int waited = 0;
         gate.entering() && waited < entry_wait_rounds && !platform::program_cancel().cancelled(); ++waited) {
        std::this_thread::sleep_for(entry_wait_step);
    }
    if (!gate.begin_install()) {
        return;
    }
    // The version is recorded before it is handed over: should the installer fail once this process
    // has ended, the start that follows (the old version, brought back by the installer or by the
    // user) finds the record of a version other than its own and holds it back for a day instead of
    // handing it over again at every start. Without the record there is no hand-over.
    if (auto recorded = write_declined(context, update.version); !recorded) {
        gate.end_install_failed();
        return;
    }
    const auto installed = source.install(update, *package);
    if (!installed) {
        // A record that cannot be refreshed is not retried: the one written above still holds.
        (void)write_declined(context, update.version);
        gate.end_install_failed();
        return;
    }
    if (*installed == InstallOutcome::installed) {
        // Installed in place and about to run: the record was only a guard for the hand-over.
        (void)context.services.files.remove_file(declined_update_file);
    }
    if (*installed == InstallOutcome::installer_started) {
        // The installer replaces the program's files and starts it again; this instance ends the
        // ordinary way, so the event loop finishes and the process exits with status 0.
        app.exit(0);
    } else {
        app.restart();
    }
}

result<std::unique_ptr<UpdateSource>> build_program_updater(const ShellContext& context) {
    return build_program_updater(context, platform::install_kind());
}

result<std::unique_ptr<UpdateSource>> build_program_updater(const ShellContext& context,
                                                            platform::InstallKind kind) {
    switch (update_mode(kind)) {
    case UpdateMode::installs_itself:
        break;
    case UpdateMode::by_package_manager:
        return fail(errc::refused, "installed by the package manager, which also updates it");
    case UpdateMode::by_administrator:
        return fail(errc::refused, "installed for every user; the administrator updates it");
    }
    auto config = updater_config_from_settings(context.config.settings_document);
    if (!config) {
        return std::unexpected(config.error());
    }
    UpdaterOptions options;
    options.config = std::move(*config);
    const auto target = platform::update_target();
    options.platform =
        PlatformTarget{.target = target.target, .arch = target.arch, .bundle_type = target.bundle_type};
    options.pubkey = context.config.updater_pubkey;
    options.current_version = context.config.version;
    options.trust = server_trust(context);
    options.proxies = context.services.proxies;
    options.start_installer = [](std::span<const std::uint8_t> package, const AvailableUpdate& update) {
        return platform::start_installer(package, "dorvex-" + update.version + "-setup",
                                         platform::own_arguments());
    };
    return build_updater(std::move(options));
}

} // namespace dorvex::shell
