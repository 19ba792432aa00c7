/*
 * Checks sealing and opening against real key files, each test in a temporary folder of its own.
 * Blobs must open with the key that sealed them and with no other, damaged ones must be refused,
 * and the key file must have the right size, place and access rights. A key that is unusable has
 * to make sealing fail and stay as it was.
 */
#include "files.hpp"
#include "platform/posix_services.hpp"
#include "temp_folder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace dorvex::platform {
namespace {

using dorvex::testing::mode_of;
using dorvex::testing::TempFolder;
using dorvex::testing::write_text;

bytes bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(DataProtection, SealsUnderAKeyMadeOnFirstUse) {
    TempFolder temp;
    // Neither folder on this path exists yet, so the first protect has to create them along with
    // the key.
    const auto key_file = temp / "config" / "com.dorvex.shell" / "data-protection.key";
    auto protection = make_data_protection(key_file);
    // Covers the empty text, a single byte and a longer run; sealing nothing must work as well.
    for (const std::string& plain : {std::string(), std::string("x"), std::string(5000, 's')}) {
        auto sealed = protection->protect(bytes_of(plain));
        ASSERT_TRUE(sealed) << sealed.error().message;
        auto opened = protection->unprotect(*sealed);
        ASSERT_TRUE(opened) << opened.error().message;
        EXPECT_EQ(*opened, bytes_of(plain));
    }
    EXPECT_EQ(std::filesystem::file_size(key_file), 32u);
    EXPECT_EQ(mode_of(key_file), 0600u);
    EXPECT_EQ(mode_of(key_file.parent_path()), 0700u);

    // The secret never shows in the blob, and sealing the same bytes twice gives different blobs.
    const auto secret = bytes_of("correct horse battery staple");
    const auto first = protection->protect(secret);
    const auto second = protection->protect(secret);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // std::search returns the end of the blob when the secret does not occur in it.
    EXPECT_EQ(std::search(first->begin(), first->end(), secret.begin(), secret.end()), first->end());

    // A second instance over the same key file opens what the first sealed.
    auto again = make_data_protection(key_file)->unprotect(*first);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, secret);
}

TEST(DataProtection, ForeignOrDamagedBlobsDoNotOpen) {
    TempFolder temp;
    auto mine = make_data_protection(temp / "mine.key");
    auto theirs = make_data_protection(temp / "theirs.key");
    const auto sealed = mine->protect(bytes_of("0123456789abcdef0123456789abcdef"));
    ASSERT_TRUE(sealed);

    bytes flipped = *sealed;
    // Flipping the lowest bit changes the byte whatever its value was, so the blob is sure to
    // differ.
    flipped[flipped.size() / 2] ^= 0x01u;
    bytes truncated(sealed->begin(), sealed->end() - 1);
    struct Case {
        const char* name;
        // Borrowed from mine and theirs, which outlive the cases.
        DataProtection* opener;
        bytes blob;
    };
    const Case cases[] = {
        {"another user's key", theirs.get(), *sealed},
        {"a flipped bit", mine.get(), flipped},
        {"a missing byte", mine.get(), truncated},
        {"shorter than nonce and tag", mine.get(), bytes(39, 0)},
        {"empty", mine.get(), bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = c.opener->unprotect(c.blob);
        ASSERT_FALSE(opened);
        // Every case gives the same message, so the error does not tell a wrong key from a damaged
        // blob.
        EXPECT_EQ(opened.error().message, "DPAPI failed");
    }
}

TEST(DataProtection, FailsWithoutAUsableKeyStoreAndNeverReplacesADamagedKey) {
    TempFolder temp;
    // A plain file in the folder's place stops even root, which a folder without write permission
    // would not.
    write_text(temp / "blocked", "a file where the key folder should be");
    write_text(temp / "short.key", std::string(31, 'k'));
    write_text(temp / "long.key", std::string(33, 'k'));
    std::filesystem::create_directories(temp / "folder.key");
    const char* cases[] = {"blocked/data-protection.key", "short.key", "long.key", "folder.key"};
    for (const char* key_file : cases) {
        SCOPED_TRACE(key_file);
        // Gives 31 and 33 for the two files of wrong length, and 0 where no regular file exists at
        // the path.
        const auto before =
            std::filesystem::exists(temp / key_file) && std::filesystem::is_regular_file(temp / key_file)
                ? std::filesystem::file_size(temp / key_file)
                : 0;
        auto protection = make_data_protection(temp / key_file);
        EXPECT_FALSE(protection->protect(bytes_of("x")));
        if (before > 0) {
            // A replacement key would be 32 bytes long, so an unchanged 31 or 33 shows that the
            // file was not replaced.
            EXPECT_EQ(std::filesystem::file_size(temp / key_file), before);
        }
    }
}

TEST(DataProtection, DefaultKeyLivesInTheXdgConfigHome) {
    TempFolder temp;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. An unset variable stays
    // distinct from an empty one, so it can be unset again.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", (temp / "cfg").c_str(), 1);
    // The key is made and used while the variable points into the temporary folder; the outcome is
    // checked after the old value is back.
    const bool sealed = make_data_protection()->protect(bytes_of("x")).has_value();
    saved ? (void)::setenv("XDG_CONFIG_HOME", saved->c_str(), 1) : (void)::unsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(sealed);
    EXPECT_TRUE(std::filesystem::is_regular_file(temp / "cfg" / "com.dorvex.shell" / "data-protection.key"));
}

} // namespace
} // namespace dorvex::platform
