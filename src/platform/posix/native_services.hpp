#pragma once

// The factories system_services.cpp assembles, for POSIX systems.

#include "platform/posix_services.hpp"

namespace dorvex::platform {

// The user's data protection: its key in the desktop's secret store where one answers.
[[nodiscard]] inline std::unique_ptr<DataProtection> make_user_data_protection() {
    return make_data_protection({}, make_secret_service_store());
}

} // namespace dorvex::platform
