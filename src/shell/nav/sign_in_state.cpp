#include "shell/nav/sign_in_state.hpp"

#include "runtime/asset_origin.hpp"
#include "shell/nav/address_rules.hpp"

namespace dorvex::shell {

void SignInGate::shell_requests(std::string address) {
    const std::lock_guard lock(m_mutex);
    m_requested = std::move(address);
}

void SignInGate::shell_reloads() {
    const std::lock_guard lock(m_mutex);
    // Only a local page that the shell itself had requested is admitted again; otherwise a pending
    // request stays as it is.
    if (m_committed_own_local) {
        m_requested = m_committed;
    }
}

bool SignInGate::admits_local(std::string_view address) const {
    const std::lock_guard lock(m_mutex);
    return m_requested && *m_requested == address;
}

bool SignInGate::committed(std::string_view server_origin, const std::string& address) {
    const std::lock_guard lock(m_mutex);
    // Must be worked out before the reset below, which discards the request it compares with.
    const bool own_local = m_requested && *m_requested == address && runtime::is_local_asset_url(address);
    m_requested.reset();
    m_committed = address;
    m_committed_own_local = own_local;
    m_on_server = same_origin(server_origin, address);
    return own_local;
}

bool SignInGate::on_server() const {
    const std::lock_guard lock(m_mutex);
    return m_on_server;
}

bool SignInGate::on_own_local_page() const {
    const std::lock_guard lock(m_mutex);
    return m_committed_own_local;
}

std::optional<std::string> SignInGate::requested() const {
    const std::lock_guard lock(m_mutex);
    return m_requested;
}

} // namespace dorvex::shell
