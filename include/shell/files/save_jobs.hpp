#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace dorvex::shell {

// The windows that have a save job running. A window runs one job at a time: a page that asks again
// while its dialog is open is refused instead of queueing dialogs behind it (one is modal anyway).
class SaveJobs {
public:
    // Marks the window busy; false when a job of it runs already.
    [[nodiscard]] bool begin(std::string_view label) {
        const std::lock_guard lock(m_mutex);
        return m_running.emplace(label).second;
    }
    void end(std::string_view label) {
        const std::lock_guard lock(m_mutex);
        if (const auto found = m_running.find(label); found != m_running.end()) {
            m_running.erase(found);
        }
    }

private:
    std::mutex m_mutex;
    std::set<std::string, std::less<>> m_running;
};

} // namespace dorvex::shell
