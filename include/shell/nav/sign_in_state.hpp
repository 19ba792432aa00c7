#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace dorvex::shell {

// The address of the local sign-in page as it was last loaded in the main window.
class SignInPage {
public:
    explicit SignInPage(std::string address) : m_address(std::move(address)) {}

    [[nodiscard]] std::string get() const {
        const std::lock_guard lock(m_mutex);
        return m_address;
    }
    void set(std::string address) {
        const std::lock_guard lock(m_mutex);
        m_address = std::move(address);
    }

private:
    mutable std::mutex m_mutex;
    std::string m_address;
};

// Two flags that keep a server page from sending the main window back to the sign-in page on its
// own: the shell sets `allow_sign_in_once` right before it navigates there itself.
struct SignInGate {
    std::atomic<bool> on_server{false};
    std::atomic<bool> allow_sign_in_once{false};

    // Reads and clears the one-time permission in one step, so one setting admits one navigation.
    [[nodiscard]] bool take_sign_in_once() { return allow_sign_in_once.exchange(false); }
};

} // namespace dorvex::shell
