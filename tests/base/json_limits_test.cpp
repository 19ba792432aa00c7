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

TEST(ParseJson, RefusesDeepAndLargeInputWithoutRecursing) {
    const std::string deep(100000, '[');
    EXPECT_FALSE(parse_json(deep + std::string(100000, ']')).has_value());
    EXPECT_FALSE(parse_json(R"("0123456789")", {.max_bytes = 5, .max_depth = 4}).has_value());
    // Brackets inside strings do not count as nesting.
    EXPECT_TRUE(parse_json(R"(["[[[[[[[[[[[[["])", {.max_bytes = 100, .max_depth = 2}).has_value());
}

} // namespace
} // namespace dorvex
