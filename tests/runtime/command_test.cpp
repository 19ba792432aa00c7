#include "runtime/command.hpp"

#include <gtest/gtest.h>

namespace dorvex::runtime {
namespace {

constexpr json_limits limits{.max_bytes = 1024 * 1024, .max_depth = 8};

std::string call_with(const std::string& args) {
    return R"({"kind":"invoke","cmd":"c","args":)" + args + "}";
}

// With the names a command reads, only those members are built; the others may hold anything that
// is valid JSON, names used twice included, and are passed over unread.
TEST(ReadArguments, BuildsOnlyTheNamedMembers) {
    const ArgumentNames names{"question", "items", "close"};
    struct Case {
        std::string message;
        const char* expected; // the arguments read, or nothing when refused
        ArgumentsFault fault = ArgumentsFault::malformed;
    };
    const Case cases[] = {
        {call_with(R"({"items":["a",{"b":[1]}],"junk":{"x":1,"x":2},"question":"Q"})"),
         R"({"items":["a",{"b":[1]}],"question":"Q"})"},
        {call_with(R"({"close":false,"more":[[[[[[1]]]]]]})"), R"({"close":false})"},
        {call_with(R"({"close":null})"), R"({"close":null})"},
        {call_with("{}"), "{}"},
        {call_with("null"), "{}"},
        {R"({"kind":"invoke","cmd":"c"})", "{}"},
        {R"({"extra":{"args":[1]},"args":{"close":true},"kind":"invoke"})", R"({"close":true})"},
        // A member the command reads, named twice or holding a name twice, could be read two ways.
        {call_with(R"({"close":true,"close":false})"), nullptr},
        {call_with(R"({"items":[{"a":1,"a":2}]})"), nullptr},
        {R"({"args":{"close":true},"args":{"close":false}})", nullptr},
        {call_with(R"({"items":[[[[[[[1]]]]]]]})"), nullptr}, // deeper than the limit
        {call_with(R"({"close":true)"), nullptr},
        {call_with(R"({"close":true}} [])"), nullptr},
        {R"([{"args":{}}])", nullptr},
        {call_with("[1]"), nullptr, ArgumentsFault::not_an_object},
        {call_with(R"("x")"), nullptr, ArgumentsFault::not_an_object},
        {call_with("0"), nullptr, ArgumentsFault::not_an_object},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto read = read_arguments(c.message, names, limits);
        if (c.expected == nullptr) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), c.fault);
        } else {
            ASSERT_TRUE(read);
            EXPECT_EQ(read->dump(), c.expected);
        }
    }
}

// Without names every member is built, and a name used twice anywhere makes the call malformed.
TEST(ReadArguments, BuildsEveryMemberWithoutNames) {
    const auto all = read_arguments(call_with(R"({"b":[1,{"c":null}],"a":"x"})"), std::nullopt, limits);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->dump(), R"({"b":[1,{"c":null}],"a":"x"})");
    EXPECT_EQ(read_arguments(call_with(R"({"a":1,"b":{"x":1,"x":2}})"), std::nullopt, limits).error(),
              ArgumentsFault::malformed);
    EXPECT_EQ(read_arguments(call_with("[]"), std::nullopt, limits).error(), ArgumentsFault::not_an_object);
    const std::string too_large = call_with(std::string(limits.max_bytes, ' ') + "{}");
    EXPECT_EQ(read_arguments(too_large, std::nullopt, limits).error(), ArgumentsFault::malformed);
    EXPECT_EQ(read_arguments(too_large, ArgumentNames{"a"}, limits).error(), ArgumentsFault::malformed);
}

} // namespace
} // namespace dorvex::runtime
