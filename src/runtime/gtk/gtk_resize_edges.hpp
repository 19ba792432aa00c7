#pragma once

// A window without the window manager's frame keeps what that frame gave: a thin border of the
// window's own background around the page, whose edges and corners start the window manager's
// resize, with the matching pointer shapes. Maximised, full-screen or tiled, the border goes: the
// page gets every pixel and every click.

#include <gtk/gtk.h>
#include <optional>

namespace dorvex::runtime::gtk {

// The border's width, and how far along each edge a corner reaches (a corner of the border's width
// alone would be hard to hit).
inline constexpr int resize_border = 4;
inline constexpr int resize_corner = 16;

// The edge or corner at a point of a window of this size (window coordinates), or none inside it.
[[nodiscard]] std::optional<GdkWindowEdge> resize_edge_at(double x, double y, int width, int height);

// Gives a frameless window its border and resize handling; `maximized` is whether it starts so.
void install_resize_edges(GtkWindow* window, bool maximized);

} // namespace dorvex::runtime::gtk
