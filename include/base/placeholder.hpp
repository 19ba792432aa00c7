#pragma once

// Texts shown to the user name what they are about with placeholders such as "{{name}}".

#include <string>
#include <string_view>

namespace dorvex {

// `text` with every `placeholder` in it replaced by `value`, left to right. What `value` brings in
// is not looked at again, so a value that holds the placeholder stays as it is.
[[nodiscard]] std::string fill_placeholder(std::string_view text, std::string_view placeholder,
                                           std::string_view value);

} // namespace dorvex
