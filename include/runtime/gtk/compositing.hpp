#pragma once

// How the web engine draws pages: with accelerated compositing (layers kept in GL textures and
// combined every frame) or without (only the changed parts of the page are painted, on the CPU).
// Where the GL renderer is a software rasteriser, compositing repaints the whole window for every
// frame of any animation, which costs more than a core at desktop sizes; painting changed areas
// costs a fraction of that. With a real GPU compositing is what the engine is tuned for.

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

// Looks at the machine: a forced software GL (LIBGL_ALWAYS_SOFTWARE), the absence of a DRM render
// node, or else the renderer name of a GL ES context made over EGL. Needs no display.
[[nodiscard]] graphics_probe probe_graphics();

// The decision for this process, made once from DORVEX_COMPOSITING and probe_graphics(), and
// written once to standard error for support. Window thread only.
[[nodiscard]] bool compositing_for_this_machine();

} // namespace dorvex::runtime::gtk
