// The development trust: a server certificate that the system store does not verify is accepted for
// the configured host only when it verifies, host name included, against the configured
// certificates. The engine's global "ignore TLS errors" policy is never used.

#include "gtk_backend.hpp"

namespace dorvex::runtime::gtk {

bool GtkApp::trust_for_host(GTlsCertificate* certificate, const std::string& host) {
    if (certificate == nullptr || m_trusted.empty() || host.empty() || host != m_options.trusted_host) {
        return false;
    }
    for (auto* allowed : m_allowed) {
        // Already allowed and still failing: something else is wrong, and retrying would loop.
        if (g_tls_certificate_is_same(allowed, certificate) != FALSE) {
            return false;
        }
    }
    auto* identity = g_network_address_new(host.c_str(), 443);
    bool verified = false;
    for (auto* authority : m_trusted) {
        if (g_tls_certificate_verify(certificate, G_SOCKET_CONNECTABLE(identity), authority) == 0) {
            verified = true;
            break;
        }
    }
    g_object_unref(identity);
    if (!verified) {
        return false;
    }
    webkit_web_context_allow_tls_certificate_for_host(context(ViewKind::web), certificate, host.c_str());
    m_allowed.push_back(G_TLS_CERTIFICATE(g_object_ref(certificate)));
    return true;
}

} // namespace dorvex::runtime::gtk
