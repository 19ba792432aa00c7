#include "shell/update/updater.hpp"

#include "base/json.hpp"
#include "base/json_limits.hpp"
#include "base/url.hpp"
#include "shell/update/semver.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace dorvex::shell {
namespace {

bool is_success(int status) {
    return status >= 200 && status <= 299;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a value that itself contains the pattern is
    // not expanded again and the loop ends. A six-character value put in at offset 10 makes the
    // next search start at 16.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

class Updater final : public UpdateSource {
public:
    // m_user_agent is built from the member m_options, not from the moved-from parameter. Members
    // are initialised in declaration order, so m_options has to stay declared ahead of it.
    Updater(UpdaterOptions options, std::vector<std::string> endpoints, MinisignPublicKey key)
        : m_options(std::move(options)), m_endpoints(std::move(endpoints)), m_key(key),
          m_user_agent("dorvex-updater/" + m_options.current_version) {}

    // Asks the endpoints in order and stops at the first that answers 204 or sends a readable
    // manifest. An empty optional means there is no update to offer; an error means that no
    // endpoint settled the question or that the running version cannot be parsed.
    result<std::optional<AvailableUpdate>> check() override {
        const auto running = parse_semver(m_options.current_version);
        if (!running) {
            return fail(errc::parse, "the running version is not a semantic version");
        }
        for (const auto& endpoint : m_endpoints) {
            auto request = base_request(endpoint, "application/json");
            const auto response = platform::http_request(request, m_options.trust);
            if (!response || !is_success(response->status)) {
                continue;
            }
            // 204 is itself a 2xx status, so it passes the test above and has to be caught before
            // the body is parsed.
            if (response->status == 204) {
                return std::nullopt;
            }
            const auto manifest = parse_manifest(response->body, m_options.platform);
            if (!manifest) {
                continue;
            }
            const auto offered = parse_semver(manifest->version);
            const auto order = semver_precedence(*offered, *running);
            // A negative order means the offered version is older. Running 1.4.0 with 1.3.0
            // offered applies when downgrades are allowed; an equal version gives zero and applies
            // in neither case.
            const bool applies = m_options.config.allow_downgrades ? order != 0 : order > 0;
            // The first readable manifest decides even when it offers nothing: later endpoints are
            // not asked for a newer version.
            if (!applies) {
                return std::nullopt;
            }
            return AvailableUpdate{manifest->version, manifest->url, manifest->signature};
        }
        return fail(errc::network, "no endpoint gave a manifest");
    }

    result<std::vector<std::uint8_t>> download(const AvailableUpdate& update,
                                               const DownloadProgress& progress) override {
        std::vector<std::uint8_t> package;
        auto request = base_request(update.url, "application/octet-stream");
        request.max_body = m_options.max_package;
        // A large package on a slow line may take its time, within a deadline that grows with its
        // size; a sender that stays just short of the stall limit is ended by it.
        request.total_timeout = std::chrono::milliseconds{0};
        request.read_timeout = m_options.timeouts.package_stall;
        const auto started = std::chrono::steady_clock::now();
        const auto& timeouts = m_options.timeouts;
        const std::uint64_t rate = std::max<std::uint64_t>(timeouts.package_min_rate, 1);
        bool too_slow = false;
        request.on_chunk = [&](std::span<const std::uint8_t> chunk, std::optional<std::uint64_t> total) {
            if (package.size() + chunk.size() > m_options.max_package) {
                return false;
            }
            const std::uint64_t arrived = package.size() + chunk.size();
            // An announced length beyond the bound is refused above before it could buy time.
            const std::uint64_t basis = total ? std::max<std::uint64_t>(*total, arrived) : arrived;
            const auto allowed = timeouts.package_grace +
                                 std::chrono::milliseconds(basis / rate * 1000 + basis % rate * 1000 / rate);
            if (std::chrono::steady_clock::now() - started > allowed) {
                too_slow = true;
                return false;
            }
            // The buffer grows with what arrives; the server's announced length is never reserved
            // up front, so a false figure cannot make this process claim memory it will not fill.
            package.insert(package.end(), chunk.begin(), chunk.end());
            if (progress) {
                progress(chunk.size(), total);
            }
            return true;
        };
        const auto response = platform::http_request(request, m_options.trust);
        if (too_slow) {
            return fail(errc::timeout, "the package arrived too slowly");
        }
        if (!response) {
            return std::unexpected(response.error());
        }
        if (!is_success(response->status)) {
            return fail(errc::http_status, "package request answered " + std::to_string(response->status));
        }
        if (auto verified = verify_package(m_key, update.signature, update.version,
                                           m_options.config.require_signed_version, package);
            !verified) {
            return std::unexpected(verified.error());
        }
        return package;
    }

    // Passes the bytes on as given. The signature check belongs to download, so the package has to
    // be the one download returned for this same update. Success means that the installer was
    // started, not that it has finished.
    result<InstallOutcome> install(const AvailableUpdate& update,
                                   std::span<const std::uint8_t> package) override {
        if (auto started = m_options.start_installer(package, update); !started) {
            return std::unexpected(started.error());
        }
        return InstallOutcome::installer_started;
    }

private:
    platform::HttpRequest base_request(const std::string& address, const char* accept) const {
        platform::HttpRequest request;
        request.url = address;
        request.headers = {{"Accept", accept}, {"User-Agent", m_user_agent}};
        request.total_timeout = m_options.timeouts.total;
        request.connect_timeout = m_options.timeouts.connect;
        request.read_timeout = m_options.timeouts.read;
        // The package is verified by its signature, but the manifest is not: both come over TLS only,
        // redirects included.
        request.https_only = true;
        request.max_redirects = updater_max_redirects;
        request.proxies = m_options.proxies;
        return request;
    }

    UpdaterOptions m_options;
    std::vector<std::string> m_endpoints;
    MinisignPublicKey m_key;
    std::string m_user_agent;
};

} // namespace

// Reads the plugins.updater object. A caller can tell not_found, where there is no such object,
// from a parse error inside one that exists. Absent booleans keep the defaults of UpdaterConfig,
// and an empty endpoint list passes here but is refused by build_updater.
result<UpdaterConfig> updater_config_from_settings(std::string_view settings_document) {
    const auto document = parse_json(settings_document);
    if (!document) {
        return std::unexpected(document.error());
    }
    const json* updater = nullptr;
    if (document->is_object()) {
        const auto plugins = document->find("plugins");
        if (plugins != document->end() && plugins->is_object()) {
            const auto found = plugins->find("updater");
            if (found != plugins->end() && found->is_object()) {
                // This points into document, which therefore has to outlive every use of updater
                // below.
                updater = &*found;
            }
        }
    }
    if (updater == nullptr) {
        return fail(errc::not_found, "the settings name no updater");
    }
    UpdaterConfig config;
    const auto endpoints = updater->find("endpoints");
    if (endpoints == updater->end() || !endpoints->is_array()) {
        return fail(errc::parse, "the updater has no endpoint list");
    }
    for (const auto& endpoint : *endpoints) {
        if (!endpoint.is_string()) {
            return fail(errc::parse, "an updater endpoint is not text");
        }
        config.endpoints.push_back(endpoint.get<std::string>());
    }
    for (auto [key, target] : {std::pair{"allowDowngrades", &config.allow_downgrades},
                               std::pair{"requireSignedVersion", &config.require_signed_version}}) {
        if (const auto found = updater->find(key); found != updater->end()) {
            // A value of another type is an error, so "true" written in quotes cannot silently
            // leave the default in force.
            if (!found->is_boolean()) {
                return fail(errc::parse, std::string("updater setting is not a boolean: ") + key);
            }
            *target = found->get<bool>();
        }
    }
    return config;
}

std::string substitute_endpoint(std::string_view endpoint, std::string_view current_version,
                                const PlatformTarget& platform) {
    std::string text(endpoint);
    const std::pair<std::string_view, std::string_view> variables[] = {
        {"current_version", current_version},
        {"target", platform.target},
        {"arch", platform.arch},
        {"bundle_type", platform.bundle_type},
    };
    for (const auto& [name, value] : variables) {
        const std::string name_text(name);
        // The braces may arrive percent-encoded with hex digits in either case, so a variable such
        // as arch is looked for as {{arch}}, %7B%7Barch%7D%7D and %7b%7barch%7d%7d.
        replace_all(text, "{{" + name_text + "}}", value);
        replace_all(text, "%7B%7B" + name_text + "%7D%7D", value);
        replace_all(text, "%7b%7b" + name_text + "%7d%7d", value);
    }
    return text;
}

result<> verify_package(const MinisignPublicKey& key, std::string_view signature_base64,
                        std::string_view announced_version, bool require_signed_version,
                        std::span<const std::uint8_t> package) {
    const auto signature = decode_signature(signature_base64);
    if (!signature) {
        return std::unexpected(signature.error());
    }
    if (auto verified = verify_minisign(key, *signature, package); !verified) {
        return verified;
    }
    // Only now is the trusted comment known to be the signer's own text.
    const auto version = signed_version(signature->trusted_comment);
    if (!version) {
        if (require_signed_version) {
            return fail(errc::crypto, "the signature names no version");
        }
        return {};
    }
    // A valid signature alone does not tie the bytes to the announced version. A package signed as
    // 1.2.0 but announced as 1.3.0 fails here.
    if (*version != strip_version_prefix(announced_version)) {
        return fail(errc::crypto, "the package was signed for another version");
    }
    return {};
}

result<std::unique_ptr<UpdateSource>> build_updater(UpdaterOptions options) {
    // install calls start_installer without testing it, so an empty one has to be refused here.
    if (!options.start_installer) {
        return fail(errc::invalid_argument, "no way to start an installer");
    }
    if (options.config.endpoints.empty()) {
        return fail(errc::invalid_argument, "no update endpoint");
    }
    std::vector<std::string> endpoints;
    for (const auto& endpoint : options.config.endpoints) {
        auto address = substitute_endpoint(endpoint, options.current_version, options.platform);
        const auto parsed = url::parse(address);
        // The test runs on the expanded text, which is the address that will really be asked. One
        // bad entry refuses the whole list instead of being skipped.
        if (!parsed || parsed->scheme != "https") {
            return fail(errc::refused, "update endpoints must be https addresses");
        }
        endpoints.push_back(std::move(address));
    }
    const auto key = decode_public_key(options.pubkey);
    if (!key) {
        return std::unexpected(key.error());
    }
    return std::make_unique<Updater>(std::move(options), std::move(endpoints), *key);
}

} // namespace dorvex::shell
