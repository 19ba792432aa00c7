#include "platform/hand_over_message.hpp"

#include <gtest/gtest.h>

namespace dorvex::platform {
namespace {

struct Case {
    const char* message;
    std::vector<std::string> args;
    std::string cwd;
};

// A later start is another process: what it sends is read defensively, and an unreadable message
// still counts as a start with nothing handed over.
TEST(HandOverMessage, TakesOnlyWhatIsWellFormed) {
    const Case cases[] = {
        {R"({"args":["/usr/bin/dorvex","--x"],"cwd":"/home/u"})", {"/usr/bin/dorvex", "--x"}, "/home/u"},
        {R"({"args":["a",7,null,{"b":1},"c"],"cwd":3,"other":true})", {"a", "c"}, ""},
        {R"({"args":"not a list","cwd":"/tmp"})", {}, "/tmp"},
        {R"(["args"])", {}, ""},
        {"not json", {}, ""},
        {R"({"args":[[[[["deep"]]]]],"cwd":"/tmp"})", {}, ""},
    };
    for (const auto& c : cases) {
        const auto received = parse_hand_over(c.message);
        EXPECT_EQ(received.args, c.args) << c.message;
        EXPECT_EQ(received.cwd, c.cwd) << c.message;
    }
}

TEST(HandOverMessage, RefusesAMessageAboveTheLimit) {
    const std::string message = R"({"cwd":")" + std::string(max_hand_over_message, 'x') + R"("})";
    EXPECT_EQ(parse_hand_over(message).cwd, "");
}

} // namespace
} // namespace dorvex::platform
