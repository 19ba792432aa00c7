#pragma once

// How the web engine draws pages: with accelerated compositing (layers kept in GL textures and
// combined every frame) or without (only the changed parts of the page are painted, on the CPU).
// Where the GL renderer is a software rasteriser, compositing repaints the whole window for every
// frame of any animation, which costs more than a core at desktop sizes; painting changed areas
// costs a fraction of that. With a real GPU compositing is what the engine is tuned for.

#include <optional>
#include <string>
#include <string_view>

namespace dorvex::runtime::gtk {

// The support override, read from the environment variable DORVEX_COMPOSITING: "on", "off", or
// "auto" (also when unset or unknown).
enum class compositing_choice { automatic, on, off };

// What the machine gives the engine to draw with.
struct graphics_probe {
    // True when the engine's GL would be a software rasteriser or there is no GL at all.
    bool software = true;
    // Why, in words for a support log: the GL renderer's name, or what was missing.
    std::string reason;
};

[[nodiscard]] compositing_choice parse_compositing_choice(const char* value);

// True for the GL renderer names of software rasterisers (Mesa's llvmpipe, softpipe and swrast,
// SwiftShader, the Windows basic render driver).
[[nodiscard]] bool is_software_renderer(std::string_view gl_renderer);

// The rule: an override wins; otherwise composite only where a GPU draws.
[[nodiscard]] bool use_compositing(compositing_choice choice, const graphics_probe& machine);

// True when the machine has a DRM render node (/dev/dri/renderD*), that is a GPU the engine could
// draw with.
[[nodiscard]] bool has_render_node();

// The renderer name of a GL ES context made over EGL without a surface, as the engine would get
// it off screen; empty when there is none.
[[nodiscard]] std::string egl_renderer_name();

// What can be told without loading a GL driver: a forced software GL (LIBGL_ALWAYS_SOFTWARE) or the
// absence of a DRM render node; nothing where only the GL renderer's name can tell.
[[nodiscard]] std::optional<graphics_probe> probe_graphics_without_gl();

// Looks at the machine: probe_graphics_without_gl(), or else the renderer name of a GL ES context
// made over EGL. Needs no display.
[[nodiscard]] graphics_probe probe_graphics();

// The decision for this process, made once from DORVEX_COMPOSITING and probe_graphics(), and
// written once to standard error for support. Window thread only.
[[nodiscard]] bool compositing_for_this_machine();

// Where compositing will be off and that is known without a GL driver (the override, a forced
// software GL, no render node), tells the engine so before it starts, by setting
// WEBKIT_DISABLE_COMPOSITING_MODE=1: otherwise the engine's first web view loads and starts the GL
// driver, and GTK's GL over X11, only to learn what it may do, 20 to 40 ms of the window thread
// before the first page can be asked for. Pages are drawn as they are with compositing off: only
// the changed parts, on the CPU. A value of the user's own stays. Changes the environment: call it
// before any thread exists.
void tell_engine_where_compositing_is_off();

} // namespace dorvex::runtime::gtk
