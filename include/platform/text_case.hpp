#pragma once

#include <string>
#include <string_view>

namespace dorvex::platform {

// Unicode case mapping of UTF-8 text by the rules that hold in every language (no Turkish dotless
// i and the like), with the system's own tables: ICU on Linux, LCMapStringEx on Windows. The two
// may differ where a character maps to several (ICU upper-cases ß to SS; Windows keeps ß). Ill-formed
// sequences come back as U+FFFD.
[[nodiscard]] std::string to_lower(std::string_view text);
[[nodiscard]] std::string to_upper(std::string_view text);

} // namespace dorvex::platform
