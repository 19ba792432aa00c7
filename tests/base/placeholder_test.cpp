#include "base/placeholder.hpp"

#include <gtest/gtest.h>

namespace dorvex {
namespace {

TEST(Placeholder, FillsEveryOccurrenceOnceAndLeavesTheValueAlone) {
    const struct {
        std::string_view text;
        std::string_view value;
        std::string_view filled;
    } cases[] = {
        {"no placeholder", "x", "no placeholder"},
        {"{{name}}", "a.txt", "a.txt"},
        {"Replace {{name}}? {{name}} exists.", "b", "Replace b? b exists."},
        {"{{name}}{{name}}", "", ""},
        {"{{nam}} and {{name", "x", "{{nam}} and {{name"},
        {"<{{name}}>", "{{name}}", "<{{name}}>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fill_placeholder(c.text, "{{name}}", c.value), c.filled) << c.text;
    }
}

} // namespace
} // namespace dorvex
