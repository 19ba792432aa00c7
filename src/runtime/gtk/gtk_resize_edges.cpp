#include "gtk_resize_edges.hpp"

#include <array>

namespace dorvex::runtime::gtk {
namespace {

constexpr GdkWindowState without_border = static_cast<GdkWindowState>(
    GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED);

// The cursor names of the edges, in GdkWindowEdge's order.
constexpr std::array<const char*, 8> cursor_names{"nw-resize", "n-resize",  "ne-resize", "w-resize",
                                                  "e-resize",  "sw-resize", "s-resize",  "se-resize"};

// The edge the pointer was last over (-1 for none), so the cursor is set only when it changes.
constexpr const char* last_edge_key = "dorvex-resize-edge";

bool has_border(GtkWindow* window) {
    return gtk_container_get_border_width(GTK_CONTAINER(window)) > 0;
}

// Only events of the window's own surface, which is the border; the page's come from the view's.
bool on_border(GtkWidget* widget, GdkWindow* surface) {
    return surface == gtk_widget_get_window(widget) && has_border(GTK_WINDOW(widget));
}

void show_cursor(GtkWidget* widget, std::optional<GdkWindowEdge> edge) {
    const int index = edge ? static_cast<int>(*edge) : -1;
    if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), last_edge_key)) - 1 == index) {
        return;
    }
    g_object_set_data(G_OBJECT(widget), last_edge_key, GINT_TO_POINTER(index + 1));
    auto* surface = gtk_widget_get_window(widget);
    GdkCursor* cursor =
        edge ? gdk_cursor_new_from_name(gdk_window_get_display(surface), cursor_names.at(*edge)) : nullptr;
    gdk_window_set_cursor(surface, cursor);
    if (cursor != nullptr) {
        g_object_unref(cursor);
    }
}

gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer) {
    if (on_border(widget, event->window)) {
        show_cursor(widget, resize_edge_at(event->x, event->y, gdk_window_get_width(event->window),
                                           gdk_window_get_height(event->window)));
    }
    return FALSE;
}

gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY ||
        !on_border(widget, event->window)) {
        return FALSE;
    }
    const auto edge = resize_edge_at(event->x, event->y, gdk_window_get_width(event->window),
                                     gdk_window_get_height(event->window));
    if (!edge) {
        return FALSE;
    }
    gtk_window_begin_resize_drag(GTK_WINDOW(widget), *edge, static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                                 event->time);
    return TRUE;
}

gboolean on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer) {
    const bool border = (event->new_window_state & without_border) == 0;
    gtk_container_set_border_width(GTK_CONTAINER(widget), border ? resize_border : 0);
    if (!border) {
        show_cursor(widget, std::nullopt);
    }
    return FALSE;
}

} // namespace

std::optional<GdkWindowEdge> resize_edge_at(double x, double y, int width, int height) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return std::nullopt;
    }
    const bool left = x < resize_border;
    const bool right = x >= width - resize_border;
    const bool top = y < resize_border;
    const bool bottom = y >= height - resize_border;
    if (!left && !right && !top && !bottom) {
        return std::nullopt;
    }
    // Near a corner along either of its edges, the corner's own.
    const bool near_left = x < resize_corner;
    const bool near_right = x >= width - resize_corner;
    const bool near_top = y < resize_corner;
    const bool near_bottom = y >= height - resize_corner;
    if ((top && near_left) || (left && near_top)) {
        return GDK_WINDOW_EDGE_NORTH_WEST;
    }
    if ((top && near_right) || (right && near_top)) {
        return GDK_WINDOW_EDGE_NORTH_EAST;
    }
    if ((bottom && near_left) || (left && near_bottom)) {
        return GDK_WINDOW_EDGE_SOUTH_WEST;
    }
    if ((bottom && near_right) || (right && near_bottom)) {
        return GDK_WINDOW_EDGE_SOUTH_EAST;
    }
    if (top) {
        return GDK_WINDOW_EDGE_NORTH;
    }
    if (bottom) {
        return GDK_WINDOW_EDGE_SOUTH;
    }
    return left ? GDK_WINDOW_EDGE_WEST : GDK_WINDOW_EDGE_EAST;
}

void install_resize_edges(GtkWindow* window, bool maximized) {
    // No border until the window manager says the window is not maximised after all: a maximised
    // start shows none for a frame.
    gtk_container_set_border_width(GTK_CONTAINER(window), maximized ? 0 : resize_border);
    gtk_widget_add_events(GTK_WIDGET(window), GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
    g_signal_connect(window, "motion-notify-event", G_CALLBACK(on_motion), nullptr);
    g_signal_connect(window, "button-press-event", G_CALLBACK(on_press), nullptr);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), nullptr);
}

} // namespace dorvex::runtime::gtk
