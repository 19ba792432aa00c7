#pragma once

#include <string>
#include <string_view>

namespace dorvex::shell {

// Appends the text as a JSON string: quotation mark and reverse solidus escaped with a reverse
// solidus, backspace, form feed, line feed, carriage return and tab as \b \f \n \r \t, other control
// characters as \u00xx (lower-case hex), every other byte as it is. This exact form is part of the
// saved-login file, so it does not follow whatever a JSON library happens to write.
void append_json_string(std::string& out, std::string_view text);

} // namespace dorvex::shell
