#pragma once

#include "runtime/window.hpp"
#include "shell/nav/sign_in_state.hpp"

#include <string>
#include <string_view>

namespace dorvex::shell {

class Unsaved;

// The main window's navigation rule: server pages and "about:" pages freely, other sites never,
// the local pages only while the window is not on the server or once after the shell allowed it.
[[nodiscard]] runtime::Decision main_navigation_rule(std::string_view server_origin, SignInGate& gate,
                                                     std::string_view address);

// The main window's page-load handler.
void main_page_loaded(std::string_view server_origin, SignInGate& gate, SignInPage* sign_in_page, Unsaved& unsaved,
                      runtime::LoadPhase phase, const std::string& address);

// The element window's rules: the address rule alone, and forgetting its unsaved work on load start.
[[nodiscard]] runtime::Decision elements_navigation_rule(std::string_view server_origin, std::string_view address);
void elements_page_loaded(Unsaved& unsaved, runtime::LoadPhase phase);

} // namespace dorvex::shell
