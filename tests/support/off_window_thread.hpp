#pragma once

#include "runtime/testing/test_app.hpp"

#include <chrono>
#include <future>
#include <utility>

namespace dorvex::testing {

// Runs `work` on a thread of its own, as a command's task runs, while the calling thread serves the
// testing backend's window thread until the work is done; returns the work's value.
template <class F> auto off_window_thread(runtime::testing::TestApp& app, F work) {
    auto done = std::async(std::launch::async, std::move(work));
    (void)app.pump_until([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                         std::chrono::minutes(2));
    auto value = done.get();
    app.pump();
    return value;
}

} // namespace dorvex::testing
