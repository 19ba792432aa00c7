#pragma once

// The factories system_services.cpp assembles, for Windows.

#include "platform/win32_services.hpp"

namespace dorvex::platform {

// The user's data protection: the system's, for the current Windows user.
[[nodiscard]] inline std::unique_ptr<DataProtection> make_user_data_protection() {
    return make_data_protection();
}

} // namespace dorvex::platform
