#pragma once

#include "base/result.hpp"
#include "platform/http_client.hpp"
#include "shell/update/manifest.hpp"
#include "shell/update/minisign.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dorvex::shell {

// The updater's part of the settings document ("plugins" → "updater").
struct UpdaterConfig {
    std::vector<std::string> endpoints;  // tried in order
    bool allow_downgrades = false;       // any other version counts as an update, not only a newer one
    bool require_signed_version = false; // a signature must name the version it was made for
};

[[nodiscard]] result<UpdaterConfig> updater_config_from_settings(std::string_view settings_document);

// The values that endpoint addresses may name as "{{current_version}}", "{{target}}", "{{arch}}"
// and "{{bundle_type}}", written plainly or percent-encoded ("%7B%7B...%7D%7D").
[[nodiscard]] std::string substitute_endpoint(std::string_view endpoint, std::string_view current_version,
                                              const PlatformTarget& platform);

struct UpdaterTimeouts {
    std::chrono::milliseconds total{std::chrono::seconds(20)}; // the manifest, connecting to last byte
    std::chrono::milliseconds connect{std::chrono::seconds(20)};
    std::chrono::milliseconds read{std::chrono::seconds(30)}; // silence that ends the manifest request
    // A package ends when it is silent this long, and when it arrives too slowly: it must be whole
    // within package_grace plus its announced length at package_min_rate bytes a second. Without a
    // length, what has arrived must keep up with that rate after the grace.
    std::chrono::milliseconds package_stall{std::chrono::seconds(20)};
    std::chrono::milliseconds package_grace{std::chrono::seconds(60)};
    std::uint64_t package_min_rate = 32u * 1024u;
};

// Redirects the update requests follow (https to https only), as a server behind a content network
// answers.
inline constexpr int updater_max_redirects = 5;

struct AvailableUpdate {
    std::string version; // without leading "v" characters
    std::string url;
    std::string signature;
};

enum class InstallOutcome {
    installer_started, // the installer runs on its own; this process has to end now
    installed,         // installed in place; the program restarts itself to run the new version
};

// Called once per received chunk: its length, and the total when the server sent one.
using DownloadProgress = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;

// What the update task needs of the updater: one check, the download of a verified package, and
// the start of its installation.
class UpdateSource {
public:
    virtual ~UpdateSource() = default;
    // Nothing when there is no update (the server said so, or offers no newer version).
    [[nodiscard]] virtual result<std::optional<AvailableUpdate>> check() = 0;
    // The whole package, verified against the signature; an error for anything else.
    [[nodiscard]] virtual result<std::vector<std::uint8_t>> download(const AvailableUpdate& update,
                                                                     const DownloadProgress& progress) = 0;
    [[nodiscard]] virtual result<InstallOutcome> install(const AvailableUpdate& update,
                                                         std::span<const std::uint8_t> package) = 0;
};

using InstallerStart =
    std::function<result<>(std::span<const std::uint8_t> package, const AvailableUpdate& update)>;

struct UpdaterOptions {
    UpdaterConfig config;
    std::string pubkey; // base64 of the minisign public-key file
    std::string current_version;
    PlatformTarget platform;
    UpdaterTimeouts timeouts;
    platform::TlsTrust trust;
    platform::ProxyResolver* proxies = nullptr; // the system's proxy decision; none: the environment's
    // Packages are held in memory until they are verified; a larger one is refused, from its
    // Content-Length before anything is received, or as soon as it grows past the bound.
    std::size_t max_package = std::size_t{512} << 20;
    InstallerStart start_installer; // required
};

// The checks a downloaded package must pass before it may be installed: the signature (made with
// the trusted key) covers it, and a version named in the trusted comment is the announced one.
[[nodiscard]] result<> verify_package(const MinisignPublicKey& key, std::string_view signature_base64,
                                      std::string_view announced_version, bool require_signed_version,
                                      std::span<const std::uint8_t> package);

// Fails when an endpoint is not an https address, when there is none, or when the key is unusable.
[[nodiscard]] result<std::unique_ptr<UpdateSource>> build_updater(UpdaterOptions options);

} // namespace dorvex::shell
