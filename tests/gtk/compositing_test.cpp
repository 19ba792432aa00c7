// The rule that picks the engine's compositing mode from the machine, and the GL probe behind it.

#include "runtime/gtk/compositing.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace dorvex::runtime::gtk {
namespace {

// Checks each setting against both kinds of machine, since a setting that follows the machine can
// be told from a fixed one only by comparing the two.
TEST(Compositing, OverrideWinsOtherwiseOnlyAGpuComposites) {
    const graphics_probe gpu{.software = false, .reason = "GL renderer AMD Radeon"};
    const graphics_probe cpu{.software = true, .reason = "no GPU render node in /dev/dri"};
    struct Case {
        const char* variable;
        bool with_gpu;
        bool without_gpu;
    };
    // Unset, empty, "auto" and an unknown word like "sometimes" all leave the decision to the
    // probe; "on" and "off" decide alone, in either letter case.
    for (const auto& [variable, with_gpu, without_gpu] : {
             Case{nullptr, true, false},
             Case{"", true, false},
             Case{"auto", true, false},
             Case{"sometimes", true, false},
             Case{"on", true, true},
             Case{"ON", true, true},
             Case{"off", false, false},
             Case{"Off", false, false},
         }) {
        // A null pointer cannot be streamed as text, so the unset case gets a word of its own.
        SCOPED_TRACE(variable == nullptr ? "unset" : variable);
        const auto choice = parse_compositing_choice(variable);
        EXPECT_EQ(use_compositing(choice, gpu), with_gpu);
        EXPECT_EQ(use_compositing(choice, cpu), without_gpu);
    }
}

TEST(Compositing, KnowsSoftwareRasterisersByTheirRendererNames) {
    for (const auto* name : {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer",
                             "Mesa swrast", "Google SwiftShader", "Microsoft Basic Render Driver"}) {
        EXPECT_TRUE(is_software_renderer(name)) << name;
    }
    // The first name contains "LLVM" although it is a GPU, because its driver uses that compiler
    // too. A match on "llvm" alone would take it for llvmpipe.
    for (const auto* name : {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)",
                             "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "NVIDIA GeForce GTX 1650/PCIe/SSE2",
                             "virgl (Apple M1)"}) {
        EXPECT_FALSE(is_software_renderer(name)) << name;
    }
}

// The real probe on this machine: the GL context over EGL works, and a machine without a render
// node is taken for one that draws in software.
TEST(Compositing, ProbesTheMachine) {
    const auto renderer = egl_renderer_name();
    EXPECT_FALSE(renderer.empty());
    bool render_node = false;
    std::error_code error;
    // With the error code, a missing /dev/dri gives an empty range instead of an exception, so
    // render_node stays false.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        render_node = render_node || entry.path().filename().string().starts_with("renderD");
    }
    const auto machine = probe_graphics();
    if (!render_node) {
        EXPECT_TRUE(machine.software) << machine.reason;
        EXPECT_TRUE(is_software_renderer(renderer)) << renderer;
    } else {
        // A render node alone does not prove a GPU, so here the probe has to agree with the
        // renderer's name.
        EXPECT_EQ(machine.software, is_software_renderer(renderer)) << machine.reason;
    }
}

// What the engine is told before it starts: compositing off wherever that is sure without a GL
// driver, nothing where only the renderer could tell (or where compositing is forced on), and a
// value of the user's own is never replaced.
TEST(Compositing, TellsTheEngineBeforeItStartsWhereCompositingIsOff) {
    struct Case {
        const char* choice;
        const char* software_gl;
        const char* users_own;
        std::optional<std::string> told;
    };
    // Without a forced software GL, this machine's own answer.
    const auto automatic = has_render_node() ? std::nullopt : std::optional<std::string>("1");
    for (const auto& [choice, software_gl, users_own, told] : {
             Case{nullptr, nullptr, nullptr, automatic},
             Case{"auto", "1", nullptr, "1"},
             Case{"auto", "0", nullptr, automatic},
             Case{"off", nullptr, nullptr, "1"},
             Case{"on", "1", nullptr, std::nullopt},
             Case{"off", nullptr, "0", "0"},
             Case{nullptr, "1", "", ""},
         }) {
        SCOPED_TRACE(std::string(choice != nullptr ? choice : "unset") + " / " +
                     (software_gl != nullptr ? software_gl : "unset") + " / " +
                     (users_own != nullptr ? users_own : "unset"));
        const auto set = [](const char* name, const char* value) {
            if (value != nullptr) {
                ::setenv(name, value, 1);
            } else {
                ::unsetenv(name);
            }
        };
        set("DORVEX_COMPOSITING", choice);
        set("LIBGL_ALWAYS_SOFTWARE", software_gl);
        set("WEBKIT_DISABLE_COMPOSITING_MODE", users_own);
        tell_engine_where_compositing_is_off();
        const char* value = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
        EXPECT_EQ(value != nullptr ? std::optional<std::string>(value) : std::nullopt, told);
    }
    ::unsetenv("DORVEX_COMPOSITING");
    ::unsetenv("LIBGL_ALWAYS_SOFTWARE");
    ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
}

} // namespace
} // namespace dorvex::runtime::gtk
