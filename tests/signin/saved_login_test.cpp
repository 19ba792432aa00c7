/*
 * Checks the saved login from its JSON text to the sealed file on disk. Encoding and decoding are
 * tested on their own first: what is written is fixed to the byte, while reading allows some
 * variation but insists on one object with both strings. The last test takes a login through
 * write, read and delete, and tells a file that is absent from one that is present but cannot be
 * used.
 */
#include "shell/signin/saved_login.hpp"

#include "files.hpp"
#include "signin_world.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace dorvex::shell {
namespace {

using dorvex::testing::read_text;
using dorvex::testing::TestServices;

TEST(SavedLogin, PlainFormIsExactAndReadsBack) {
    struct Case {
        // These are std::string because one password begins with a NUL byte, at which a C string
        // would end.
        std::string username;
        std::string password;
        std::string plain;
    };
    const Case cases[] = {
        {"ab", "cd", R"({"username":"ab","password":"cd"})"},
        {"say \"hi\"", "line1\nline2", R"({"username":"say \"hi\"","password":"line1\nline2"})"},
        {"back\\slash\t", "\b\f\r", R"({"username":"back\\slash\t","password":"\b\f\r"})"},
        {std::string("\x01\x1f\x7f/", 4), std::string("\0x", 2),
         std::string(R"({"username":"\u0001\u001f)") + "\x7f/" + R"(","password":"\u0000x"})"},
        {"J\xc3\xbcrgen", "\xce\xa9mega \xf0\x9f\x94\x91",
         "{\"username\":\"J\xc3\xbcrgen\",\"password\":\"\xce\xa9mega \xf0\x9f\x94\x91\"}"},
        {"", "", R"({"username":"","password":""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        const SavedLogin login(c.username, c.password);
        EXPECT_EQ(encode_saved_login(login), c.plain);
        const auto back = decode_saved_login(c.plain);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->username, c.username);
        EXPECT_EQ(back->password, c.password);
    }
    // The frame takes 29 bytes and each value adds its own: 29 + 2 + 2 = 33.
    EXPECT_EQ(encode_saved_login(SavedLogin("ab", "cd")).size(), 33u);
}

TEST(SavedLogin, ReadingAcceptsOnlyOneObjectWithTwoStrings) {
    struct Case {
        const char* plain;
        bool accepted;
    };
    // Outer white space, either order and unknown members are accepted, and names inside a nested
    // value do not count as the login's own. A repeated top-level name is refused even when it is
    // an unknown one like x, as is anything after the closing brace.
    const Case cases[] = {
        {" \n{\"username\":\"u\",\"password\":\"p\"}\t ", true},
        {R"({"password":"p","username":"u"})", true},
        {R"({"username":"u","password":"p","since":5})", true},
        {R"({"extra":{"username":1,"list":[1,{"password":2}]},"username":"u","password":"p"})", true},
        {R"({"username":"u","password":"p","username":"v"})", false},
        {R"({"username":"u","password":"p","x":1,"x":2})", false},
        {R"({"username":"u","password":"p"}{"username":"u","password":"p"})", false},
        {R"({"username":"u","password":"p"} x)", false},
        {R"({"username":"u"})", false},
        {R"({"username":"u","password":5})", false},
        {R"({"username":null,"password":"p"})", false},
        {R"({"username":["u"],"password":"p"})", false},
        {R"([{"username":"u","password":"p"}])", false},
        {R"("username")", false},
        {R"({"username":"u","password":"p")", false},
        {"", false},
        {"not json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        const auto login = decode_saved_login(c.plain);
        EXPECT_EQ(login.has_value(), c.accepted);
        if (login) {
            // Every accepted text carries the same two values, so a nested username or password
            // picked up by mistake would show here.
            EXPECT_EQ(login->username, "u");
            EXPECT_EQ(login->password, "p");
        }
    }
}

TEST(SavedLogin, FileIsSealedForThisUserOnly) {
    TestServices services;
    const auto path = services.data() / "login.dat";
    // No file yet is reported as none, not as unusable.
    EXPECT_EQ(read_saved_login(services.view()).error(), SavedLoginError::none);

    const SavedLogin login("anna", "s3cret-passw0rd");
    ASSERT_TRUE(write_saved_login(services.view(), login));
    const std::string sealed = read_text(path);
    EXPECT_EQ(sealed.find("s3cret-passw0rd"), std::string::npos);
    EXPECT_EQ(sealed.find("anna"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(services.data() / "login.tmp"));

    const auto back = read_saved_login(services.view());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->username, "anna");
    EXPECT_EQ(back->password, "s3cret-passw0rd");

    // The same file read by another user and a damaged file both read as nothing.
    auto other = services.view();
    // Only the protection is exchanged; the files are the same, so the failure can come only from
    // who opens them.
    const platform::Services as_other{*services.other_user, other.files, other.user_files, other.clock};
    EXPECT_EQ(read_saved_login(as_other).error(), SavedLoginError::unusable);
    // Drops the last byte. The temporary stream closes at the end of the statement, so the
    // shortened file is complete on disk before the next read.
    std::ofstream(path, std::ios::binary) << sealed.substr(0, sealed.size() - 1);
    EXPECT_EQ(read_saved_login(services.view()).error(), SavedLoginError::unusable);

    EXPECT_TRUE(delete_saved_login(*services.files));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(delete_saved_login(*services.files)); // already gone: nothing happens
    EXPECT_EQ(read_saved_login(services.view()).error(), SavedLoginError::none);
}

} // namespace
} // namespace dorvex::shell
