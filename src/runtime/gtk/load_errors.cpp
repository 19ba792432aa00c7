// The engine's reasons for a failed load, in the web-error kinds that the shell's recovery reads.

#include "gtk_backend.hpp"

#include <cstring>

namespace dorvex::runtime::gtk {

WebError web_error_from(const GError* error) {
    if (error == nullptr) {
        return WebError::unknown;
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
            return WebError::cannot_connect;
        case G_IO_ERROR_TIMED_OUT:
            return WebError::timeout;
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_PROXY_FAILED:
            return WebError::server_unreachable;
        case G_IO_ERROR_CONNECTION_CLOSED:
            return WebError::connection_reset;
        case G_IO_ERROR_NOT_CONNECTED:
            return WebError::disconnected;
        case G_IO_ERROR_CANCELLED:
            return WebError::operation_canceled;
        default:
            return WebError::unknown;
        }
    }
    if (error->domain == G_RESOLVER_ERROR) {
        return WebError::host_name_not_resolved;
    }
    if (error->domain == G_TLS_ERROR) {
        return error->code == G_TLS_ERROR_BAD_CERTIFICATE ? WebError::certificate_is_invalid
                                                          : WebError::connection_aborted;
    }
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED:
            return WebError::operation_canceled;
        case WEBKIT_NETWORK_ERROR_TRANSPORT:
            return WebError::cannot_connect;
        default:
            return WebError::unknown;
        }
    }
    if (error->domain == WEBKIT_POLICY_ERROR) {
        // A navigation the shell or the engine stopped (refused, turned into a download): nothing
        // failed, the page just did not change.
        return WebError::operation_canceled;
    }
    // libsoup's own errors: a reply it could not read, or a redirect loop.
    if (std::strcmp(g_quark_to_string(error->domain), "soup-session-error-quark") == 0) {
        constexpr int too_many_redirects = 2; // SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS
        return error->code == too_many_redirects ? WebError::redirect_failed
                                                 : WebError::invalid_server_response;
    }
    return WebError::unknown;
}

WebError web_error_from(GTlsCertificateFlags flags) {
    if ((flags & G_TLS_CERTIFICATE_BAD_IDENTITY) != 0) {
        return WebError::certificate_common_name_is_incorrect;
    }
    if ((flags & G_TLS_CERTIFICATE_EXPIRED) != 0) {
        return WebError::certificate_expired;
    }
    if ((flags & G_TLS_CERTIFICATE_REVOKED) != 0) {
        return WebError::certificate_revoked;
    }
    return WebError::certificate_is_invalid;
}

} // namespace dorvex::runtime::gtk
