/*
 * Answers navigation requests for the main page, frames and the elements page, and updates the
 * shared state when a page load commits. The main page has two hurdles: the address rules first,
 * then the sign-in gate for local pages. Asking for a navigation changes nothing here; only the
 * committed phase does.
 */
#include "shell/nav/navigation_rules.hpp"

#include "runtime/asset_origin.hpp"
#include "shell/nav/address_rules.hpp"
#include "shell/unsaved/unsaved.hpp"

namespace dorvex::shell {

using runtime::Decision;
using runtime::LoadPhase;

Decision main_navigation_rule(std::string_view server_origin, const SignInGate& gate,
                              std::string_view address) {
    if (!is_allowed_url(server_origin, address)) {
        return Decision::block;
    }
    // What passes the first test but not this one is a local asset address. It opens only if it is
    // exactly the address the shell requested.
    if (same_origin(server_origin, address) || is_about_url(address)) {
        return Decision::allow;
    }
    return gate.admits_local(address) ? Decision::allow : Decision::block;
}

Decision frame_navigation_rule(std::string_view address) {
    return is_allowed_frame_url(address) ? Decision::allow : Decision::block;
}

void main_page_loaded(std::string_view server_origin, SignInGate& gate, SignInPage* sign_in_page,
                      Unsaved& unsaved, LoadPhase phase, const std::string& address) {
    if (phase != LoadPhase::committed) {
        return;
    }
    // Forgotten only now: a navigation that is refused, cancelled, answered with 204 or turned
    // into a download leaves the page, and its unsaved work, where it was.
    unsaved.forget_webview("main");
    // The gate is called first so that it records the commit even when there is no sign_in_page to
    // update.
    if (gate.committed(server_origin, address) && sign_in_page != nullptr) {
        sign_in_page->set(address);
    }
}

Decision elements_navigation_rule(std::string_view server_origin, std::string_view address) {
    return is_allowed_elements_url(server_origin, address) ? Decision::allow : Decision::block;
}

void elements_page_loaded(Unsaved& unsaved, LoadPhase phase) {
    if (phase == LoadPhase::committed) {
        unsaved.forget_webview("elements");
    }
}

} // namespace dorvex::shell
