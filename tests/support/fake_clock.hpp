#pragma once

// A clock that stands still until the test moves it: monotonic time starts an hour after the epoch
// of the steady clock, and the wall clock stays at the system clock's epoch.

#include "platform/services.hpp"

#include <chrono>

namespace dorvex::shell::testing {

class FakeClock final : public platform::Clock {
public:
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    std::chrono::steady_clock::time_point monotonic_now() override { return now; }
    std::chrono::system_clock::time_point system_now() override { return {}; }
};

} // namespace dorvex::shell::testing
