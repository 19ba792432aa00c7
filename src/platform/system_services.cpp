#include "platform/system_services.hpp"

// The factories of the system the build is for: each platform's folder holds a native_services.hpp
// that names its own, and CMake puts that folder on the include path.
#include "native_services.hpp"

namespace dorvex::platform {
namespace {

class SystemClock final : public Clock {
public:
    std::chrono::steady_clock::time_point monotonic_now() override {
        return std::chrono::steady_clock::now();
    }
    std::chrono::system_clock::time_point system_now() override { return std::chrono::system_clock::now(); }
};

} // namespace

std::unique_ptr<Clock> make_system_clock() {
    return std::make_unique<SystemClock>();
}

SystemServices system_services() {
    return SystemServices{
        .protection = make_data_protection(),
        .files = make_file_store(),
        .user_files = make_user_files(),
        .clock = make_system_clock(),
    };
}

} // namespace dorvex::platform
