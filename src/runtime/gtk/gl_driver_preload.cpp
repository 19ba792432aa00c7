#include "gl_driver_preload.hpp"

#include "runtime/gtk/compositing.hpp"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace dorvex::runtime::gtk {
namespace {

// Mesa's loader looks in the "dri" folder beside the system's GL libraries (known when the program
// is built); every driver there is the same file, so the software one stands for all of them.
std::string software_driver_path() {
#ifdef DORVEX_GL_DRIVER_FOLDER
    const auto driver = std::filesystem::path(DORVEX_GL_DRIVER_FOLDER) / "swrast_dri.so";
    std::error_code error;
    return std::filesystem::is_regular_file(driver, error) ? driver.string() : std::string{};
#else
    return {};
#endif
}

} // namespace

void start_gl_driver_preload() {
    static const bool started = [] {
        // A driver folder of the user's own is Mesa's to search, not ours to guess.
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the environment changes only before threads start.
        if (std::getenv("LIBGL_DRIVERS_PATH") != nullptr || has_render_node()) {
            return false;
        }
        auto path = software_driver_path();
        if (path.empty()) {
            return false;
        }
        try {
            // With the flags Mesa's loader uses, so that its own open finds this one and adds nothing.
            std::thread([path = std::move(path)] {
                (void)dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
            }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the engine loads the driver itself, as it would anyway.
            return false;
        }
        return true;
    }();
    (void)started;
}

} // namespace dorvex::runtime::gtk
