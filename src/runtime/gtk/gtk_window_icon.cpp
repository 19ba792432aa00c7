// The windows' icon, decoded once from the assets.

#include "gtk_backend.hpp"

namespace dorvex::runtime::gtk {
namespace {

constexpr gint icon_size = 128;

} // namespace

GdkPixbuf* GtkApp::window_icon() {
    if (m_icon_read) {
        return m_icon;
    }
    m_icon_read = true;
    const auto& path = app_options().window_icon;
    if (path.empty() || !assets()) {
        return nullptr;
    }
    std::optional<Asset> file;
    try {
        file = assets()(path);
    } catch (...) {
        file.reset();
    }
    if (!file) {
        return nullptr;
    }
    auto* loader = gdk_pixbuf_loader_new();
    // Decoded at the largest size window lists and task bars show, not at the file's own (512 px
    // would keep a megabyte for a picture drawn at 16 to 64 px).
    g_signal_connect(loader, "size-prepared",
                     G_CALLBACK(+[](GdkPixbufLoader* self, gint width, gint height, gpointer) {
                         if (width > icon_size || height > icon_size) {
                             gdk_pixbuf_loader_set_size(self, icon_size, icon_size);
                         }
                     }),
                     nullptr);
    GError* error = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(file->bytes.data()),
                                                 file->bytes.size(), &error) != FALSE;
    g_clear_error(&error);
    // Closed in any case: a loader left open complains when it goes.
    const bool closed = gdk_pixbuf_loader_close(loader, &error) != FALSE;
    g_clear_error(&error);
    if (written && closed) {
        if (auto* picture = gdk_pixbuf_loader_get_pixbuf(loader)) {
            m_icon = GDK_PIXBUF(g_object_ref(picture));
            // Dialogs and windows built without it show it too.
            gtk_window_set_default_icon(m_icon);
        }
    }
    g_object_unref(loader);
    return m_icon;
}

} // namespace dorvex::runtime::gtk
