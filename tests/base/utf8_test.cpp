#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace dorvex::utf8 {
namespace {

// Each invalid step becomes one U+FFFD ("?" here), as browsers and ICU count them.
std::string replaced(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const step s = decode(text, at);
        if (s.valid) {
            append(out, s.code);
        } else {
            out += '?';
        }
        at = s.next;
    }
    return out;
}

TEST(Utf8, IllFormedSequencesAreSkippedByTheirMaximalSubpart) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC8\x98\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC8\x98\xE2\x82\xAC\xF0\x9F\x98\x80"}, // 2, 3 and 4 bytes
        {"a\xFF"
         "b",
         "a?b"},
        {"\xC0\xAF", "??"},           // overlong lead: each byte on its own
        {"\xE0\x80\xAF", "???"},      // overlong three-byte form
        {"\xED\xA0\x80", "???"},      // a surrogate
        {"\xF4\x90\x80\x80", "????"}, // above U+10FFFF
        {"\xE2\x82", "?"},            // cut short at the end: one step
        {"\xE2\x82"
         "A",
         "?A"}, // cut short before a character
        {"\xF0\x9F\x98", "?"},
        {"\x80\x80", "??"}, // stray continuation bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replaced(c.text), c.expected) << testing::PrintToString(std::string(c.text));
        EXPECT_EQ(is_valid(c.text), c.text == c.expected);
    }
}

} // namespace
} // namespace dorvex::utf8
