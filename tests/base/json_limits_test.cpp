/*
 * Checks that parse_json accepts ordinary JSON, keeps member order, and refuses malformed text,
 * repeated names and input beyond its size or depth limits.
 */
#include "base/json_limits.hpp"

#include <gtest/gtest.h>

namespace dorvex {
namespace {

TEST(ParseJson, AcceptsOrdinaryDocumentsAndRefusesBadOnes) {
    EXPECT_TRUE(parse_json(R"({"a":[1,2,{"b":"[[[["}]})").has_value());
    EXPECT_FALSE(parse_json("{").has_value());
    EXPECT_FALSE(parse_json(R"({"a":1} trailing)").has_value());
    EXPECT_FALSE(parse_json("").has_value());
}

TEST(ParseJson, KeepsMembersInOrderAndRefusesNamesGivenTwice) {
    // 18446744073709551615 is the largest unsigned 64-bit value; read as a double it would not
    // print back digit for digit.
    const auto parsed = parse_json(R"({"z":1,"a":{"y":[true,null,"s",-2,1.5,18446744073709551615]},"m":{}})");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->dump(), R"({"z":1,"a":{"y":[true,null,"s",-2,1.5,18446744073709551615]},"m":{}})");
    EXPECT_EQ(parse_json("7")->dump(), "7");
    // The repeats sit side by side, inside an object in an array, and apart with another member
    // between them.
    for (const char* text :
         {R"({"a":1,"a":1})", R"({"x":[{"b":1,"c":2,"b":3}]})", R"({"a":{},"b":2,"a":[]})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_json(text).has_value());
    }
    // Names that only look alike are different names.
    EXPECT_TRUE(parse_json(R"({"a":1,"A":2,"a ":3,"\u0061b":4,"ab ":5})").has_value());
}

TEST(ParseJson, RefusesDeepAndLargeInputWithoutRecursing) {
    const std::string deep(100000, '[');
    EXPECT_FALSE(parse_json(deep + std::string(100000, ']')).has_value());
    // The text is twelve bytes with its quotes, so the limit of five refuses it whatever its
    // depth.
    EXPECT_FALSE(parse_json(R"("0123456789")", {.max_bytes = 5, .max_depth = 4}).has_value());
    // Brackets inside strings do not count as nesting.
    EXPECT_TRUE(parse_json(R"(["[[[[[[[[[[[[["])", {.max_bytes = 100, .max_depth = 2}).has_value());
}

} // namespace
} // namespace dorvex
