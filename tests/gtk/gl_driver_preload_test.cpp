// The GL driver loaded ahead of the engine: where the driver is certain, it is really loaded (a
// wrong folder would leave the engine to load it on the window thread, silently).

#include "gl_driver_preload.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace dorvex::runtime::gtk {
namespace {

bool driver_mapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.ends_with("/swrast_dri.so")) {
            return true;
        }
    }
    return false;
}

TEST(GlDriverPreload, MesasSoftwareDriverIsLoadedWhereThereIsNoGpu) {
    std::error_code error;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread of the test starts.
    if (std::getenv("LIBGL_DRIVERS_PATH") != nullptr || std::filesystem::exists("/dev/dri", error)) {
        GTEST_SKIP() << "the machine may draw with another driver";
    }
    ASSERT_FALSE(driver_mapped());
    start_gl_driver_preload();
    start_gl_driver_preload();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!driver_mapped() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(driver_mapped());
}

} // namespace
} // namespace dorvex::runtime::gtk
