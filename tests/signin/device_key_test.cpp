#include "shell/signin/device_key.hpp"

#include "fault_fs.hpp"
#include "files.hpp"
#include "shell/commands/signin_commands.hpp"
#include "signin_world.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorvex::shell {
namespace {

using dorvex::testing::read_text;
using dorvex::testing::TestServices;
using dorvex::testing::write_text;

// Two digits make one byte, so "af82" becomes the two bytes af and 82. Empty input returns early,
// because data() of an empty vector may be null. The vector is cut to the size libsodium reports.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
    if (hex.empty()) {
        return {};
    }
    std::vector<std::uint8_t> out(hex.size() / 2);
    std::size_t size = 0;
    EXPECT_EQ(sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &size, nullptr), 0);
    out.resize(size);
    return out;
}

// Seals size bytes of 0x5a with the given protection. The sealed bytes come back as a string so
// that they can be written to a file and compared with what is read later. The caller's choice of
// protection decides which user can open them.
std::string sealed_text(platform::DataProtection& protection, std::size_t size) {
    const auto sealed = protection.protect(std::vector<std::uint8_t>(size, 0x5a));
    EXPECT_TRUE(sealed);
    return {sealed->begin(), sealed->end()};
}

TEST(Ed25519, MatchesTheRfc8032TestVectors) {
    // Every field is hex text. It is decoded before use and results are encoded again, so a
    // mismatch prints in readable form.
    struct Vector {
        const char* seed;
        const char* public_key;
        const char* message;
        const char* signature;
    };
    const Vector vectors[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25"
         "bf5f0595bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387"
         "b2eaeb4302aeeb00d291612bb0c00"},
        {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7"
         "c15e9716ed28dc027beceea1ec40a"},
        {"833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
         "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454"
         "d4423643ce80e2a9ac94fa54ca49f",
         "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dc"
         "a179c138ac17ad9bef1177331a704"},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.public_key);
        const auto seed = from_hex(v.seed);
        // The span has a fixed extent, so the seed must hold exactly device_seed_size bytes; a
        // shorter vector would break the span's precondition.
        const auto key = DeviceKey::from_seed(
            std::span<const std::uint8_t, device_seed_size>(seed.data(), device_seed_size));
        EXPECT_EQ(to_hex(key.public_key()), v.public_key);
        // Ed25519 signatures contain no randomness: the same seed and message give the same bytes,
        // which is why a whole signature can be compared with a constant.
        EXPECT_EQ(to_hex(key.sign(from_hex(v.message))), v.signature);
    }
}

TEST(Ed25519, HexIsLowerCaseTwoDigitsPerByte) {
    // The values cover a leading zero digit and both letter ranges: 0x0F must give "0f", not "f",
    // and 0xA0 must give "a0".
    const std::uint8_t bytes[] = {0x00, 0x0F, 0xA0, 0xFF};
    EXPECT_EQ(to_hex(bytes), "000fa0ff");
    EXPECT_EQ(to_hex({}), "");
}

TEST(DeviceKey, FirstUseStoresAKeyThatLaterAttemptsReuse) {
    TestServices services;
    auto first = load_device_key(services.view());
    ASSERT_TRUE(first);
    const auto key_file = services.data() / "device.key";
    EXPECT_TRUE(std::filesystem::is_regular_file(key_file));
    // Storing goes through no file that stays behind, and a first use has nothing to set aside.
    EXPECT_FALSE(std::filesystem::exists(services.data() / "device.tmp"));
    EXPECT_FALSE(std::filesystem::exists(services.data() / "device.key.old"));
    // The file is the sealed seed: the seed's length plus the cipher's nonce and tag, nothing in the clear.
    EXPECT_GT(std::filesystem::file_size(key_file), device_seed_size);

    auto second = load_device_key(services.view());
    auto third = load_device_key(services.view());
    ASSERT_TRUE(second && third);
    // The public key follows from the seed, so equal public keys show that the later loads opened
    // the stored seed instead of making another.
    EXPECT_EQ(second->public_key(), first->public_key());
    EXPECT_EQ(third->public_key(), first->public_key());
}

// Each case leaves an earlier set-aside in place too: the new one must replace it.
TEST(DeviceKey, UnusableKeyFilesAreSetAsideAndReplaced) {
    // The content is made by a function because sealing needs the protection objects of the
    // TestServices built for that case. The lambdas capture nothing, so they convert to plain
    // function pointers.
    struct Case {
        const char* name;
        std::string (*content)(TestServices&);
    };
    // Each entry fails at a different point. The first has the right seed length but belongs to
    // another user, the next two open but are one byte short and one byte long, and the rest
    // cannot be opened at all. The last is 204800 bytes, a length no sealed seed comes near.
    const Case cases[] = {
        {"sealed for another user", [](TestServices& s) { return sealed_text(*s.other_user, 32); }},
        {"31 bytes sealed", [](TestServices& s) { return sealed_text(*s.protection, 31); }},
        {"33 bytes sealed", [](TestServices& s) { return sealed_text(*s.protection, 33); }},
        {"not sealed at all", [](TestServices&) { return std::string(72, 'x'); }},
        {"empty", [](TestServices&) { return std::string(); }},
        {"far too long", [](TestServices&) { return std::string(200 * 1024, 'x'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestServices services;
        const auto key_file = services.data() / "device.key";
        const std::string unusable = c.content(services);
        write_text(key_file, unusable);
        write_text(services.data() / "device.key.old", "an earlier set-aside");

        auto key = load_device_key(services.view());
        ASSERT_TRUE(key);
        // The unusable bytes are kept whole under the .old name, which also shows that the earlier
        // set-aside was overwritten.
        EXPECT_EQ(read_text(services.data() / "device.key.old"), unusable);
        EXPECT_NE(read_text(key_file), unusable);
        auto again = load_device_key(services.view());
        ASSERT_TRUE(again);
        // The replacement has to be usable itself. If it were rejected, this second load would
        // make yet another key and the public keys would differ.
        EXPECT_EQ(again->public_key(), key->public_key());
    }
}

// Fails in both directions whatever the input, so a stored key cannot be opened and a new one
// cannot be sealed.
class BrokenProtection final : public platform::DataProtection {
public:
    result<platform::bytes> protect(std::span<const std::uint8_t>) override {
        return fail(errc::crypto, "DPAPI failed");
    }
    result<platform::bytes> unprotect(std::span<const std::uint8_t>) override {
        return fail(errc::crypto, "DPAPI failed");
    }
};

// The real store, with its folder or its stores failing on demand.
class FailingStore final : public platform::FileStore {
public:
    FailingStore(platform::FileStore& real, bool has_folder, bool store_works)
        : m_real(real), m_has_folder(has_folder), m_store_works(store_works) {}
    result<std::string> data_folder() override {
        if (!m_has_folder) {
            return fail(errc::not_found, "no home");
        }
        return m_real.data_folder();
    }
    // A read has no result wrapper: its outcome is carried by FileContent itself, and a
    // default-constructed one stands for the missing folder.
    platform::FileContent read_file(std::string_view name, std::size_t limit) override {
        return m_has_folder ? m_real.read_file(name, limit) : platform::FileContent{};
    }
    // Storing needs both flags. With a folder but no working stores, reading and setting aside
    // still reach the real files, so a load can get as far as its last step before it fails.
    result<> store_file(std::string_view name, std::span<const std::uint8_t> data) override {
        return m_has_folder && m_store_works ? m_real.store_file(name, data) : fail(errc::io, "disk full");
    }
    result<> remove_file(std::string_view name) override {
        return m_has_folder ? m_real.remove_file(name) : fail(errc::not_found, "no home");
    }
    result<> set_aside(std::string_view name, std::string_view aside) override {
        return m_has_folder ? m_real.set_aside(name, aside) : fail(errc::not_found, "no home");
    }

private:
    // Held by reference and not owned: the real store must outlive this wrapper.
    platform::FileStore& m_real;
    bool m_has_folder;
    bool m_store_works;
};

// With protection down, a stored key may be intact: it is neither renamed nor replaced.
TEST(DeviceKey, FailuresEndInTheDeviceKeyCodeAndKeepTheStoredKey) {
    TestServices services;
    // Creates a good key first, so the cases below have something that could be lost.
    ASSERT_TRUE(load_device_key(services.view()));
    const auto key_file = services.data() / "device.key";
    const std::string stored = read_text(key_file);

    BrokenProtection broken;
    FailingStore no_folder(*services.files, false, true);
    FailingStore full_disk(*services.files, true, false);
    // Swaps only protection and file store and keeps the other services. The view holds on to what
    // it is given, so broken, no_folder and full_disk are locals that live until the test ends.
    const auto with = [&services](platform::DataProtection& protection, platform::FileStore& files) {
        return platform::Services{protection, files, *services.user_files, *services.clock};
    };
    // unusable_key_first puts junk in device.key instead of the good key, which forces the
    // set-aside path. block_set_aside makes that rename impossible. set_aside_happens says where
    // the old bytes must be found afterwards.
    struct Case {
        const char* name;
        platform::Services view;
        bool unusable_key_first;
        bool block_set_aside;
        bool set_aside_happens;
        DeviceKeyError error;
    };
    // The first two cases fail while the key is good, so nothing may move. The last two start from
    // junk: one stops at the rename and leaves device.key in place, the other gets past it and
    // then fails to store the new key.
    const Case cases[] = {
        {"protection down", with(broken, *services.files), false, false, false,
         DeviceKeyError::protection_down},
        {"no data folder", with(*services.protection, no_folder), false, false, false,
         DeviceKeyError::no_data_folder},
        {"set-aside cannot be renamed", services.view(), true, true, false, DeviceKeyError::cannot_set_aside},
        {"new key cannot be stored", with(*services.protection, full_disk), true, false, true,
         DeviceKeyError::cannot_create},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = c.unusable_key_first ? std::string(72, 'x') : stored;
        // The cases share one folder, so each starts by rewriting the key file and clearing what
        // an earlier case left under the .old name.
        write_text(key_file, before);
        std::filesystem::remove_all(services.data() / "device.key.old");
        if (c.block_set_aside) {
            // A file cannot be renamed over a directory, least of all one that is not empty, so
            // the set-aside fails even for root.
            std::filesystem::create_directories(services.data() / "device.key.old" / "inside");
        }
        auto key = load_device_key(c.view);
        ASSERT_FALSE(key);
        EXPECT_EQ(key.error(), c.error);
        // The detailed reason stays inside the shell; the page gets the same code in all four
        // cases.
        EXPECT_EQ(page_error(key.error()), command_error("shell.device_key"));
        if (c.set_aside_happens) {
            EXPECT_EQ(read_text(services.data() / "device.key.old"), before);
            // With the full disk the junk has already moved and no new file took its place, so
            // device.key is absent. The next load would find no key and start afresh.
            EXPECT_FALSE(std::filesystem::exists(key_file));
        } else {
            EXPECT_EQ(read_text(key_file), before);
        }
    }
    // Protection down and no key file yet: nothing is written.
    std::filesystem::remove(key_file);
    EXPECT_FALSE(load_device_key(with(broken, *services.files)));
    EXPECT_FALSE(std::filesystem::exists(key_file));
}

// A key file that is there but cannot be read is not a missing one: a new key would give the computer
// a new identity at the server. The attempt fails and the file stays as it was.
TEST(DeviceKey, KeyFileThatCannotBeReadFailsAndStays) {
    TestServices services;
    ASSERT_TRUE(load_device_key(services.view()));
    const auto key_file = services.data() / "device.key";
    const std::string stored = read_text(key_file);
    // Mode 0 denies reading to the owner too, while the file remains visible in its folder.
    ASSERT_EQ(::chmod(key_file.c_str(), 0), 0);

    // The verdict is an int, 0 for the expected failure, because the same function is also passed
    // to run_as_other_user, which returns an outcome. !key is tested first, since error() may be
    // read only on a failed result.
    auto attempt = [&services]() -> int {
        auto key = load_device_key(services.view());
        return !key && page_error(key.error()) == command_error("shell.device_key") ? 0 : 1;
    };
    int outcome = 0;
    if (testing::running_as_root()) {
        // Root reads any file, so the attempt runs as an ordinary user who owns everything but
        // may not read the key (EACCES as for anyone else).
        const auto top = services.temp.path();
        // The iterator below yields the entries under top but not top itself, so the folder needs
        // its own call.
        ASSERT_EQ(::chown(top.c_str(), testing::other_uid, testing::other_gid), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
            // lchown changes a symbolic link itself and does not follow it, so nothing outside the
            // folder changes owner.
            ASSERT_EQ(::lchown(entry.path().c_str(), testing::other_uid, testing::other_gid), 0);
        }
        outcome = testing::run_as_other_user(attempt);
    } else {
        outcome = attempt();
    }
    EXPECT_EQ(outcome, 0);
    // Reading is allowed again before the comparison, which would otherwise fail for an ordinary
    // user.
    ASSERT_EQ(::chmod(key_file.c_str(), 0600), 0);
    EXPECT_EQ(read_text(key_file), stored);
    EXPECT_FALSE(std::filesystem::exists(services.data() / "device.key.old"));
}

} // namespace
} // namespace dorvex::shell
