#pragma once

#include "platform/http_client.hpp"
#include "platform/services.hpp"
#include "shell/files/save_jobs.hpp"
#include "shell/nav/sign_in_state.hpp"
#include "shell/unsaved/unsaved.hpp"
#include "shell/update/update_gate.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace dorvex::shell {

// Values fixed when the program is built. Tests fill them with their own.
struct ShellConfig {
    std::string server_origin_setting;
    std::string login_tag;
    std::string version;
    std::string identifier;
    std::string updater_pubkey;       // base64 of the minisign public-key file
    std::string settings_document;    // the embedded settings document
    std::string trusted_certificates; // PEM, trusted besides the system store; empty in release builds
    // How long the hand-over from the sign-in page to the server may take before the sign-in counts
    // as failed: by then the main window has neither shown a new document nor heard that the
    // navigation was lost.
    std::chrono::milliseconds server_ui_patience = std::chrono::seconds(30);
};

// The application's shared state: one of each managed state, reachable from every command and
// handler. Each state guards itself; nothing here takes their locks.
struct ShellContext {
    ShellConfig config;
    platform::Services services;

    UpdateGate update_gate;
    Unsaved unsaved;
    SaveJobs save_jobs;

    // Set by the setup hook.
    std::string server_origin;
    std::unique_ptr<SignInPage> sign_in_page;
    std::shared_ptr<SignInGate> sign_in_gate;
};

// The configuration compiled into this program.
[[nodiscard]] ShellConfig build_config();

// The extra certificates of the configuration, for the server's host alone.
[[nodiscard]] platform::TlsTrust server_trust(const ShellContext& context);

} // namespace dorvex::shell
