#pragma once

#include "runtime/window.hpp"

#include <string>
#include <string_view>

namespace dorvex::shell {

// The shell's two windows, by label: the main window (the sign-in page, then the server's
// interface) and the element library window that a server page in it opens. The capabilities, the
// close guard and page recovery all find them by these labels.
inline constexpr const char* main_window_label = "main";
inline constexpr const char* elements_window_label = "elements";

// The brand's dark background, shown in both windows before their page paints.
inline constexpr runtime::Rgba brand_background{28, 25, 23, 255};

// The local sign-in page: its path among the embedded files, and its address, which the runtime
// gives in the one form its backends serve.
inline constexpr const char* sign_in_page_path = "/public.html";
// The product's icon among the embedded files, shown by every window.
inline constexpr std::string_view window_icon_path = "/app-icon.png";
[[nodiscard]] std::string sign_in_page_url();

// The product name from a settings document: its "productName" when the document parses and that
// member is a string, otherwise "dorvex-shell".
[[nodiscard]] std::string product_name_from(std::string_view settings_document);

// The product name of this build, computed once on first use.
[[nodiscard]] const std::string& product_name();

} // namespace dorvex::shell
