#pragma once

// Keys for native windows, sent the way a person would with xdotool, from another thread while the
// window thread keeps running.

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace dorvex::testing {

// Focuses the visible window with exactly this title, then sends the keys (separately: a key sent in
// the same call can stay held when the window closes). The future holds 0 when every xdotool call
// succeeded.
inline std::future<int> press_keys(const std::string& title, const std::vector<std::string>& actions) {
    return std::async(std::launch::async, [title, actions] {
        const std::string command = "xdotool search --sync --onlyvisible --limit 1 --name '^" + title +
                                    "$' windowfocus --sync >/dev/null 2>&1";
        int status = std::system(command.c_str());
        // The window can have focus a moment before its text field takes keys.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const auto& action : actions) {
            status |= std::system(("xdotool " + action + " >/dev/null 2>&1").c_str());
        }
        return status;
    });
}

} // namespace dorvex::testing
