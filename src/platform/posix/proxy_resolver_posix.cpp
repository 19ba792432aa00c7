#include "platform/proxy_resolver.hpp"

#include <cstring>
#include <gio/gio.h>
#include <mutex>

// GIO's default proxy resolver: the one the web engine's network layer asks, so the shell's own
// requests leave the machine the way the engine's do. Which resolver that is, GIO decides from the
// session: the desktop's settings (org.gnome.system.proxy, in GNOME and desktops that say they are
// GNOME), or libproxy elsewhere, which reads the proxy environment variables. GIO reads
// GIO_USE_PROXY_RESOLVER to pick one by name.

namespace dorvex::platform {
namespace {

struct StrvDeleter {
    void operator()(gchar** list) const {
        // Entries may carry a proxy's password.
        for (gchar** entry = list; *entry != nullptr; ++entry) {
            wipe_bytes(*entry, std::strlen(*entry));
        }
        g_strfreev(list);
    }
};

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};

// The desktop's resolver reads only the desktop's settings: with the mode "none" it sends everything
// direct and ignores the proxy environment variables. Where the desktop sets no proxy, those variables
// keep counting, read by libproxy's resolver as on a desktop without settings.
bool desktop_sets_no_proxy(GProxyResolver* resolver) {
    if (std::strcmp(G_OBJECT_TYPE_NAME(resolver), "GProxyResolverGnome") != 0) {
        return false;
    }
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source != nullptr ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
    if (schema == nullptr) {
        return false;
    }
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    g_settings_schema_unref(schema);
    // The enumeration's first value is "none".
    const bool none = g_settings_get_enum(settings, "mode") == 0;
    g_object_unref(settings);
    return none;
}

GProxyResolver* environment_resolver() {
    static GProxyResolver* resolver = [] {
        GIOExtensionPoint* point = g_io_extension_point_lookup(G_PROXY_RESOLVER_EXTENSION_POINT_NAME);
        GIOExtension* libproxy =
            point != nullptr ? g_io_extension_point_get_extension_by_name(point, "libproxy") : nullptr;
        return libproxy != nullptr
                   ? G_PROXY_RESOLVER(g_object_new(g_io_extension_get_type(libproxy), nullptr))
                   : nullptr;
    }();
    return resolver;
}

class GioProxyResolver final : public ProxyResolver {
public:
    result<ProxyRoutes> lookup(std::string_view url) override {
        // Loading GIO's modules happens once, at the first lookup: never on the way to the first window.
        GProxyResolver* resolver = g_proxy_resolver_get_default();
        if (resolver == nullptr) {
            return fail(errc::unsupported, "GIO has no proxy resolver");
        }
        if (desktop_sets_no_proxy(resolver)) {
            resolver = environment_resolver();
            if (resolver == nullptr) {
                return direct_route();
            }
        }
        const std::string address(url);
        GError* raw_error = nullptr;
        std::unique_ptr<gchar*, StrvDeleter> list(
            g_proxy_resolver_lookup(resolver, address.c_str(), nullptr, &raw_error));
        std::unique_ptr<GError, ErrorDeleter> error(raw_error);
        if (!list) {
            return fail(errc::network,
                        std::string("the proxy lookup failed: ") + (error ? error->message : "no answer"));
        }
        std::vector<ProxyRoute> routes;
        for (gchar** entry = list.get(); *entry != nullptr; ++entry) {
            if (auto route = parse_proxy_uri(*entry)) {
                routes.push_back(std::move(*route));
            }
        }
        if (routes.empty()) {
            // Only kinds this client cannot speak: GIO would fail such a connection too.
            return fail(errc::unsupported, "no usable proxy in the system's list");
        }
        return std::make_shared<const std::vector<ProxyRoute>>(std::move(routes));
    }
};

} // namespace

std::unique_ptr<ProxyResolver> make_system_proxy_resolver() {
    return std::make_unique<GioProxyResolver>();
}

} // namespace dorvex::platform
