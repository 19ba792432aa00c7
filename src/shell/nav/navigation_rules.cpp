#include "shell/nav/navigation_rules.hpp"

#include "shell/nav/address_rules.hpp"
#include "shell/unsaved/unsaved.hpp"

namespace dorvex::shell {

using runtime::Decision;
using runtime::LoadPhase;

Decision main_navigation_rule(std::string_view server_origin, SignInGate& gate, std::string_view address) {
    if (!is_allowed_url(server_origin, address)) {
        return Decision::block;
    }
    if (same_origin(server_origin, address) || is_about_url(address)) {
        return Decision::allow;
    }
    // A local page: while the server's interface is shown, only the shell's own way back gets there.
    if (gate.on_server.load()) {
        return gate.take_sign_in_once() ? Decision::allow : Decision::block;
    }
    return Decision::allow;
}

void main_page_loaded(std::string_view server_origin, SignInGate& gate, SignInPage* sign_in_page, Unsaved& unsaved,
                      LoadPhase phase, const std::string& address) {
    if (phase == LoadPhase::started) {
        unsaved.forget_webview("main");
        return;
    }
    const bool on_server = same_origin(server_origin, address);
    gate.on_server.store(on_server);
    if (!on_server) {
        gate.allow_sign_in_once.store(false);
        if (!is_about_url(address) && sign_in_page != nullptr) {
            sign_in_page->set(address);
        }
    }
}

Decision elements_navigation_rule(std::string_view server_origin, std::string_view address) {
    return is_allowed_url(server_origin, address) ? Decision::allow : Decision::block;
}

void elements_page_loaded(Unsaved& unsaved, LoadPhase phase) {
    if (phase == LoadPhase::started) {
        unsaved.forget_webview("elements");
    }
}

} // namespace dorvex::shell
