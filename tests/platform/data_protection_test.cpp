#include "files.hpp"
#include "platform/posix_services.hpp"
#include "temp_folder.hpp"

#include <array>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace dorvex::platform {
namespace {

using dorvex::testing::mode_of;
using dorvex::testing::TempFolder;
using dorvex::testing::write_text;

bytes bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() { m_old ? (void)::setenv(m_name, m_old->c_str(), 1) : (void)::unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

using KeyBytes = std::array<std::uint8_t, StoreKey::size>;

// A secret store in memory that the test can stop answering or refusing keys at any moment.
struct StoreState {
    bool answers = true;
    bool takes = true;
    std::optional<KeyBytes> key;
};

class MemoryStore final : public SecretStore {
public:
    explicit MemoryStore(std::shared_ptr<StoreState> state) : m_state(std::move(state)) {}
    result<bool> find_key(StoreKey& key) override {
        if (!m_state->answers) {
            return fail(errc::io, "no answer");
        }
        const std::optional<KeyBytes>& kept = m_state->key;
        if (kept) {
            key.bytes = *kept;
        }
        return kept.has_value();
    }
    result<> keep_key(std::span<const std::uint8_t, StoreKey::size> key) override {
        if (!m_state->answers || !m_state->takes) {
            return fail(errc::io, "refused");
        }
        KeyBytes& kept = m_state->key.emplace();
        std::memcpy(kept.data(), key.data(), key.size());
        return {};
    }

private:
    std::shared_ptr<StoreState> m_state;
};

std::unique_ptr<DataProtection> with_store(const std::filesystem::path& key_file,
                                           const std::shared_ptr<StoreState>& state) {
    return make_data_protection(key_file, std::make_unique<MemoryStore>(state));
}

KeyBytes key_in(const std::filesystem::path& key_file) {
    const auto text = dorvex::testing::read_text(key_file);
    KeyBytes key{};
    EXPECT_EQ(text.size(), key.size()) << "the file holds no key";
    std::memcpy(key.data(), text.data(), std::min(text.size(), key.size()));
    return key;
}

bool opens(DataProtection& protection, const bytes& blob, const std::string& plain) {
    auto opened = protection.unprotect(blob);
    return opened && *opened == bytes_of(plain);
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

// Files sealed before the store was there keep opening: the file's key moves into the store and
// leaves only a marker behind, and from then on a store that does not answer means no key at all,
// never a new file key (which would cost the saved login and the device identity).
TEST(DataProtectionInStore, TheFilesKeyMovesIntoTheStore) {
    TempFolder temp;
    const auto key_file = temp / "config" / "data-protection.key";
    const auto before = make_data_protection(key_file)->protect(bytes_of("saved login"));
    ASSERT_TRUE(before);
    const KeyBytes file_key = key_in(key_file);

    auto state = std::make_shared<StoreState>();
    auto protection = with_store(key_file, state);
    EXPECT_TRUE(opens(*protection, *before, "saved login"));
    ASSERT_TRUE(state->key);
    EXPECT_EQ(state->key.value_or(KeyBytes{}), file_key);
    const std::string marker = dorvex::testing::read_text(key_file);
    EXPECT_NE(marker.size(), file_key.size());
    EXPECT_EQ(marker.find(std::string(file_key.begin(), file_key.end())), std::string::npos);
    const auto after = protection->protect(bytes_of("device seed"));
    ASSERT_TRUE(after);
    EXPECT_TRUE(opens(*with_store(key_file, state), *after, "device seed"));

    state->answers = false;
    EXPECT_FALSE(protection->protect(bytes_of("x")));
    EXPECT_FALSE(protection->unprotect(*before));
    EXPECT_FALSE(make_data_protection(key_file)->protect(bytes_of("x")));
    EXPECT_EQ(dorvex::testing::read_text(key_file), marker);

    state->answers = true;
    EXPECT_TRUE(opens(*protection, *before, "saved login"));
    EXPECT_EQ(state->key.value_or(KeyBytes{}), file_key);
}

// Where the store does not take the key, the key file serves as it always did.
TEST(DataProtectionInStore, WithoutAStoreThatTakesTheKeyTheFileServes) {
    struct Case {
        const char* name;
        bool answers;
        bool takes;
        bool file_first;
    };
    const Case cases[] = {
        {"no answer, no key yet", false, true, false},
        {"no answer, a key file", false, true, true},
        {"refuses keys, no key yet", true, false, false},
        {"refuses keys, a key file", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const auto key_file = temp / "config" / "data-protection.key";
        std::optional<bytes> before;
        if (c.file_first) {
            auto sealed = make_data_protection(key_file)->protect(bytes_of("old"));
            ASSERT_TRUE(sealed);
            before = *sealed;
        }
        auto state = std::make_shared<StoreState>(StoreState{.answers = c.answers, .takes = c.takes});
        auto protection = with_store(key_file, state);
        const auto sealed = protection->protect(bytes_of("new"));
        ASSERT_TRUE(sealed);
        EXPECT_TRUE(opens(*make_data_protection(key_file), *sealed, "new"));
        if (before) {
            EXPECT_TRUE(opens(*protection, *before, "old"));
        }
        EXPECT_FALSE(state->key);
    }
}

TEST(DataProtectionInStore, KeyFilesBesideAStoreKey) {
    TempFolder temp;
    auto state = std::make_shared<StoreState>();
    state->key.emplace().fill(0x42);

    // A key file that differs from the store's (a restored backup, a store kept from an earlier
    // install): what it sealed still opens, new blobs are sealed under the store's key, and the file
    // stays, as it may be the only key to some of them.
    const auto other_file = temp / "other" / "data-protection.key";
    const auto by_file = make_data_protection(other_file)->protect(bytes_of("by file"));
    ASSERT_TRUE(by_file);
    const auto other_key = key_in(other_file);
    auto protection = with_store(other_file, state);
    EXPECT_TRUE(opens(*protection, *by_file, "by file"));
    const auto by_store = protection->protect(bytes_of("by store"));
    ASSERT_TRUE(by_store);
    EXPECT_FALSE(make_data_protection(other_file)->unprotect(*by_store));
    EXPECT_EQ(key_in(other_file), other_key);

    // A file that holds the store's own key is a move stopped half-way: it is finished.
    const auto same_file = temp / "same" / "data-protection.key";
    dorvex::testing::write_text(same_file, std::string(StoreKey::size, '\x42'));
    EXPECT_TRUE(opens(*with_store(same_file, state), *by_store, "by store"));
    EXPECT_NE(dorvex::testing::read_text(same_file).size(), StoreKey::size);

    // A store that has lost the key that moved there gets a new one: the user can sign in again,
    // though what the old key sealed is gone.
    state->key.reset();
    auto after_loss = with_store(same_file, state);
    const auto fresh = after_loss->protect(bytes_of("fresh"));
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(state->key);
    EXPECT_NE(state->key.value_or(KeyBytes{}).at(0), 0x42);
    EXPECT_FALSE(after_loss->unprotect(*by_store));
    EXPECT_TRUE(opens(*after_loss, *fresh, "fresh"));
}

// The program's own data protection on a machine without a session bus: the store does not answer,
// at once, and the key lives in its file as before.
TEST(DataProtectionInStore, WithoutASessionBusTheKeyFileServes) {
    TempFolder temp;
    const ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (temp / "no-bus").string());
    const ScopedVariable config("XDG_CONFIG_HOME", (temp / "cfg").string());
    StoreKey key;
    EXPECT_FALSE(make_secret_service_store()->find_key(key));
    const auto services = system_services();
    const auto sealed = services.protection->protect(bytes_of("x"));
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(opens(*services.protection, *sealed, "x"));
    EXPECT_EQ(std::filesystem::file_size(temp / "cfg" / "com.dorvex.shell" / "data-protection.key"), 32u);
}

} // namespace
} // namespace dorvex::platform
