#include "base/secret.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace dorvex {
namespace {

bool all_zero(const char* data, std::size_t size) {
    return std::all_of(data, data + size, [](char c) { return c == '\0'; });
}

// Short strings keep their bytes inside the object, where a move copies them: the wipe covers the
// whole buffer, unused capacity included, and every string inside decoded arguments.
TEST(Secret, WipesWholeBuffersOfStringsAndDecodedArguments) {
    for (std::string text : {std::string("pw"), std::string(100, 'p')}) {
        std::string moved_from = text;
        std::string taken = std::move(moved_from); // moved_from may still hold the bytes
        wipe_string(moved_from);
        EXPECT_TRUE(all_zero(moved_from.data(), moved_from.capacity()));
        wipe_string(taken);
        EXPECT_TRUE(taken.empty());
    }
    json args = json::array({"hunter2", json::array({"nested secret"}), 5});
    const std::string& first = args[0].get_ref<const std::string&>();
    const std::string& nested = args[1][0].get_ref<const std::string&>();
    const std::size_t first_capacity = first.capacity();
    const std::size_t nested_capacity = nested.capacity();
    wipe_strings(args);
    EXPECT_TRUE(all_zero(first.data(), first_capacity));
    EXPECT_TRUE(all_zero(nested.data(), nested_capacity));
    EXPECT_EQ(args[2], 5);

    json object{{"username", "someone"}, {"password", "pw"}};
    wipe_strings(object);
    EXPECT_EQ(object, json::object());
}

TEST(Secret, SecretTextMovesItsBufferAndCannotBeCopied) {
    static_assert(!std::is_copy_constructible_v<secret_text>);
    secret_text first("pw");
    const char* buffer = first.view().data();
    secret_text second(std::move(first));
    EXPECT_EQ(second.view(), "pw");
    EXPECT_EQ(second.view().data(), buffer); // handed over, not copied
    EXPECT_TRUE(first.empty());              // NOLINT(bugprone-use-after-move)
    secret_text third;
    third = std::move(second);
    EXPECT_EQ(third.view(), "pw");
    EXPECT_STREQ(third.c_str(), "pw"); // ends in a zero, for the C interfaces it is handed to
    EXPECT_TRUE(secret_text("").view().empty());
    EXPECT_STREQ(secret_text().c_str(), "");
}

} // namespace
} // namespace dorvex
