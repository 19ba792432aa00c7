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

// The token goes to the window system as it is: only a plain printable one is taken.
TEST(HandOverMessage, TakesOnlyAPlainActivationToken) {
    const struct {
        std::string token;
        std::string taken;
    } cases[] = {
        {"abc-123_TIME99", "abc-123_TIME99"},
        {"", ""},
        {"with space", ""},
        {"line\nbreak", ""},
        {"\x1b[31m", ""},
        {"caf\xc3\xa9", ""},
        {std::string(max_activation_token, 't'), std::string(max_activation_token, 't')},
        {std::string(max_activation_token + 1, 't'), ""},
    };
    for (const auto& c : cases) {
        const HandOver sent{{"/usr/bin/dorvex"}, "/home/u", c.token};
        const auto received = parse_hand_over(hand_over_message(sent));
        EXPECT_EQ(received.activation_token, c.taken) << c.token;
        EXPECT_EQ(received.args, sent.args);
        EXPECT_EQ(received.cwd, sent.cwd);
    }
    EXPECT_EQ(parse_hand_over(R"({"args":[],"activation_token":7})").activation_token, "");
}

TEST(HandOverMessage, RefusesAMessageAboveTheLimit) {
    const std::string message = R"({"cwd":")" + std::string(max_hand_over_message, 'x') + R"("})";
    EXPECT_EQ(parse_hand_over(message).cwd, "");
}

} // namespace
} // namespace dorvex::platform
