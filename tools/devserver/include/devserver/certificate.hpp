#pragma once

// The server's TLS certificate for "localhost", issued by the checkout's development certificate
// authority (which development builds trust) and kept beside it, out of git.

#include "base/result.hpp"

#include <filesystem>

namespace dorvex::devserver {

struct ServerCertificate {
    std::filesystem::path certificate; // PEM: the server certificate followed by the CA certificate
    std::filesystem::path private_key; // PEM, readable by the owner only
};

// Reuses localhost.pem and localhost.key in `ca_folder` while they were issued by the CA found there
// (ca.pem, ca.key) and stay valid for more than a week; issues new ones otherwise. The certificate
// names DNS:localhost and IP:127.0.0.1.
[[nodiscard]] result<ServerCertificate> ensure_server_certificate(const std::filesystem::path& ca_folder);

} // namespace dorvex::devserver
