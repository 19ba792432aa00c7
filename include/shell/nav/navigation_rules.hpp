#pragma once

#include "runtime/window.hpp"
#include "shell/nav/sign_in_state.hpp"

#include <string>
#include <string_view>

namespace dorvex::shell {

class Unsaved;

// The main window's navigation rule for its top document: server pages and "about:" pages freely,
// other sites never, the local page only when the shell asked for exactly that address.
[[nodiscard]] runtime::Decision main_navigation_rule(std::string_view server_origin, const SignInGate& gate,
                                                     std::string_view address);

// The rule for frames inside any shell window's page (see is_allowed_frame_url).
[[nodiscard]] runtime::Decision frame_navigation_rule(std::string_view address);

// The main window's page-load handler: on commit the gate follows the new document and the
// previous document's unsaved registration is forgotten.
void main_page_loaded(std::string_view server_origin, SignInGate& gate, SignInPage* sign_in_page,
                      Unsaved& unsaved, runtime::LoadPhase phase, const std::string& address);

// The element window's rules: the server origin and "about:blank" only, and forgetting its unsaved
// work when its next document commits.
[[nodiscard]] runtime::Decision elements_navigation_rule(std::string_view server_origin,
                                                         std::string_view address);
void elements_page_loaded(Unsaved& unsaved, runtime::LoadPhase phase);

} // namespace dorvex::shell
