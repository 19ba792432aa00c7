#include "shell/core/context.hpp"

#include "base/build_settings.hpp"
#include "base/url.hpp"

namespace dorvex::shell {

ShellConfig build_config() {
    return ShellConfig{
        .server_origin_setting = std::string(build::server_origin_setting),
        .login_tag = std::string(build::login_tag),
        .version = std::string(build::version),
        .identifier = std::string(build::identifier),
        .updater_pubkey = std::string(build::updater_pubkey),
        .settings_document = std::string(build::settings_document),
        .trusted_certificates = std::string(build::trusted_certificates_pem),
    };
}

platform::TlsTrust server_trust(const ShellContext& context) {
    platform::TlsTrust trust{.extra_pem = context.config.trusted_certificates};
    if (const auto origin = url::parse(context.server_origin)) {
        trust.host = origin->host;
    }
    return trust;
}

} // namespace dorvex::shell
