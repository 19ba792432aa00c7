#include "runtime/gtk/compositing.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <filesystem>
#include <optional>
#include <system_error>

namespace dorvex::runtime::gtk {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

bool has_render_node() {
    std::error_code error;
    // With the error-code form, a directory that is missing or cannot be opened gives an empty
    // range, so the answer is no rather than an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) {
            return true;
        }
    }
    return false;
}

// Returns an empty string when a step fails, which probe_graphics takes to mean that no usable
// context exists.
std::string egl_renderer_name() {
    EGLDisplay display = EGL_NO_DISPLAY;
    // Client extensions are queried without a display; the result is null where EGL does not
    // support that query.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    const std::string_view extensions(client != nullptr ? client : "");
    if (extensions.find("EGL_EXT_platform_base") != std::string_view::npos &&
        extensions.find("EGL_MESA_platform_surfaceless") != std::string_view::npos) {
        // The surfaceless platform needs no window system. Where it is not offered or gives no
        // display, the default display is tried.
        display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (display == EGL_NO_DISPLAY) {
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    }
    if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) == EGL_FALSE) {
        return {};
    }
    std::string renderer;
    if (eglBindAPI(EGL_OPENGL_ES_API) == EGL_TRUE) {
        const std::array<EGLint, 3> attributes{EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        // The context has no config and is made current without a surface, because nothing is
        // drawn: it exists to make glGetString answer.
        EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes.data());
        if (context != EGL_NO_CONTEXT) {
            if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE) {
                if (const auto* name = glGetString(GL_RENDERER)) {
                    // Copied while the context is still alive, since the string belongs to GL.
                    renderer = reinterpret_cast<const char*>(name);
                }
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            eglDestroyContext(display, context);
        }
    }
    eglTerminate(display);
    return renderer;
}

// Case does not matter, so "ON" equals "on". Null, empty and other text, such as "1", leave the
// choice automatic.
compositing_choice parse_compositing_choice(const char* value) {
    if (value == nullptr) {
        return compositing_choice::automatic;
    }
    const auto text = lower(value);
    if (text == "on") {
        return compositing_choice::on;
    }
    if (text == "off") {
        return compositing_choice::off;
    }
    return compositing_choice::automatic;
}

bool is_software_renderer(std::string_view gl_renderer) {
    const auto name = lower(gl_renderer);
    // These words must be in lower case, because the name is lowered before the search. They may
    // stand anywhere in it, so a renderer name that adds version details still matches.
    constexpr std::array<std::string_view, 6> software{
        "llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader", "microsoft basic render"};
    return std::ranges::any_of(software,
                               [&](std::string_view word) { return name.find(word) != std::string::npos; });
}

bool use_compositing(compositing_choice choice, const graphics_probe& machine) {
    switch (choice) {
    case compositing_choice::on:
        return true;
    case compositing_choice::off:
        return false;
    case compositing_choice::automatic:
        break;
    }
    return !machine.software;
}

std::optional<graphics_probe> probe_graphics_without_gl() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the environment changes only before threads start.
    if (const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
        forced != nullptr && *forced != '\0' && std::string_view(forced) != "0") {
        return graphics_probe{.software = true, .reason = "LIBGL_ALWAYS_SOFTWARE is set"};
    }
    // Without a render node Mesa can only rasterise in software; looking for one costs nothing,
    // while making a GL context loads the driver.
    if (!has_render_node()) {
        return graphics_probe{.software = true, .reason = "no GPU render node in /dev/dri"};
    }
    return std::nullopt;
}

graphics_probe probe_graphics() {
    if (auto known = probe_graphics_without_gl()) {
        return *std::move(known);
    }
    const auto renderer = egl_renderer_name();
    if (renderer.empty()) {
        return {.software = true, .reason = "no GL ES context over EGL"};
    }
    return {.software = is_software_renderer(renderer), .reason = "GL renderer " + renderer};
}

bool compositing_for_this_machine() {
    // A static local is initialised once even when several threads arrive together, so the probe
    // and the log line are not repeated and later changes to the variable have no effect.
    static const bool decided = [] {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the environment changes only before threads start.
        const char* value = std::getenv("DORVEX_COMPOSITING");
        const auto choice = parse_compositing_choice(value);
        // A forced choice skips the probe. The default value stands in for it, and use_compositing
        // does not look at the machine in that case.
        const auto machine = choice == compositing_choice::automatic ? probe_graphics() : graphics_probe{};
        const bool on = use_compositing(choice, machine);
        std::fprintf(stderr, "dorvex: accelerated compositing %s (%s)\n", on ? "on" : "off",
                     choice == compositing_choice::automatic ? machine.reason.c_str() : "DORVEX_COMPOSITING");
        return on;
    }();
    return decided;
}

void tell_engine_where_compositing_is_off() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): called before any thread exists.
    const auto choice = parse_compositing_choice(std::getenv("DORVEX_COMPOSITING"));
    const auto machine =
        choice == compositing_choice::automatic ? probe_graphics_without_gl() : graphics_probe{};
    if (!machine || use_compositing(choice, *machine)) {
        return;
    }
    // NOLINTNEXTLINE(concurrency-mt-unsafe): called before any thread exists.
    (void)::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
}

} // namespace dorvex::runtime::gtk
