#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace dorvex::shell {

// The address of the local sign-in page as the shell last showed it in the main window.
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

// Keeps the main window from reaching the local sign-in page by any way but the shell's own. The
// shell records the address it is about to load (start-up, the way back from the server, recovery);
// the navigation rule admits a local address only when it is that one, and the request lasts until
// the main window commits its next document. Frames, redirects and pages steering the window
// through `opener` never add a request, and a navigation that the engine cancels and the shell
// tries again still finds it. Thread-safe.
class SignInGate {
public:
    // The shell is about to navigate the main window to its own local page.
    void shell_requests(std::string address);
    // The shell reloads the main window's page: when that is the shell's own local page, the reload
    // carries the shell's request too.
    void shell_reloads();

    // Whether a navigation of the main window to this local address is the shell's own.
    [[nodiscard]] bool admits_local(std::string_view address) const;

    // The main window committed a document. Returns true when it is the shell's own local page
    // (the page to come back to later); any commit ends the request.
    bool committed(std::string_view server_origin, const std::string& address);

    // Whether the main window's committed document is a server page.
    [[nodiscard]] bool on_server() const;
    // Whether the main window's committed document is the shell's own local page, reached by the
    // shell's own request: the only page whose calls count as the local page's.
    [[nodiscard]] bool on_own_local_page() const;
    [[nodiscard]] std::optional<std::string> requested() const;

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_requested;
    std::string m_committed;
    bool m_committed_own_local = false;
    bool m_on_server = false;
};

} // namespace dorvex::shell
