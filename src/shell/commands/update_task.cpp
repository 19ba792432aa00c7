#include "shell/commands/update_task.hpp"

#include "platform/installer.hpp"
#include "runtime/app.hpp"
#include "shell/core/context.hpp"
#include "shell/update/declined_update.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace dorvex::shell {
namespace {

// The record is a few dozen bytes; anything much larger is not ours and is not read whole.
constexpr std::size_t max_record_bytes = 64u * 1024u;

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

void write_declined(const ShellContext& context, const std::string& version) {
    const auto text = serialize_declined({version, now_seconds(context)});
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // A record that cannot be written is not retried: the next start simply asks again.
    (void)context.services.files.store_file(declined_update_file, bytes);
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
    if (!updater || !*updater) {
        gate.finish_check_without_update();
        return;
    }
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
    if (!gate.begin_install()) {
        return;
    }
    const auto installed = source.install(update, *package);
    if (!installed) {
        write_declined(context, update.version);
        gate.end_install_failed();
        return;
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
    options.trust.extra_pem = context.config.trusted_certificates;
    options.proxies = context.services.proxies;
    options.start_installer = [](std::span<const std::uint8_t> package, const AvailableUpdate& update) {
        return platform::start_installer(package, "dorvex-" + update.version + "-setup",
                                         platform::own_arguments());
    };
    return build_updater(std::move(options));
}

} // namespace dorvex::shell
