#pragma once

#include <string>
#include <string_view>

namespace dorvex::shell {

// The local sign-in page: its path among the embedded files, and its address, which the runtime
// gives in the one form its backends serve.
inline constexpr const char* sign_in_page_path = "/public.html";
[[nodiscard]] std::string sign_in_page_url();

// The product name from a settings document: its "productName" when the document parses and that
// member is a string, otherwise "dorvex-shell".
[[nodiscard]] std::string product_name_from(std::string_view settings_document);

// The product name of this build, computed once on first use.
[[nodiscard]] const std::string& product_name();

} // namespace dorvex::shell
