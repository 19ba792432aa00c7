#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dorvex::utf8 {

// One step of decoding: the character that starts at an offset, or an ill-formed sequence, and
// where the next step starts.
struct step {
    char32_t code = 0;
    bool valid = false;
    std::size_t next = 0;
};

// Decodes the character at `at` (which must be before the end). An ill-formed sequence is skipped
// by its maximal subpart (the practice Unicode recommends and browsers follow), so that replacing
// each invalid step with U+FFFD gives the same text everywhere.
[[nodiscard]] step decode(std::string_view text, std::size_t at) noexcept;

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
[[nodiscard]] bool is_valid(std::string_view text) noexcept;

// The number of UTF-16 units the character takes.
[[nodiscard]] constexpr std::size_t utf16_length(char32_t code) noexcept {
    return code > 0xFFFF ? 2 : 1;
}

// Appends the character's UTF-8 form.
void append(std::string& out, char32_t code);

} // namespace dorvex::utf8
