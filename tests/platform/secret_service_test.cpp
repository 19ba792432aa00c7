// Runs under tests/support/with-secret-service: a private session bus with gnome-keyring on it,
// its login keyring unlocked, in a scratch home.

#include "files.hpp"
#include "platform/posix_services.hpp"
#include "platform/secret_store.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <string>

namespace dorvex::platform {
namespace {

using KeyBytes = std::array<std::uint8_t, StoreKey::size>;

// The scratch home's config folder, which the launcher sets.
std::filesystem::path config_home() {
    const char* folder = std::getenv("XDG_CONFIG_HOME");
    return folder != nullptr ? std::filesystem::path(folder) : std::filesystem::path("/nonexistent");
}

std::filesystem::path config_key_file() {
    return config_home() / data_folder_name / "data-protection.key";
}

std::string text_of(const KeyBytes& key) {
    return {key.begin(), key.end()};
}

// Removes the program's key from the keyring, so that each case starts from an empty one even when
// the cases run in one start.
void forget_the_key() {
    static const SecretSchema schema = {
        .name = "com.dorvex.shell.DataProtection",
        .flags = SECRET_SCHEMA_NONE,
        .attributes = {{.name = "purpose", .type = SECRET_SCHEMA_ATTRIBUTE_STRING}, {.name = nullptr}},
    };
    GError* error = nullptr;
    (void)secret_password_clear_sync(&schema, nullptr, &error, "purpose", "data-protection", nullptr);
    ASSERT_EQ(error, nullptr) << error->message;
    std::filesystem::remove_all(config_home() / data_folder_name);
}

class SecretServiceStore : public ::testing::Test {
protected:
    void SetUp() override {
        // Outside the launcher these cases would reach the user's own keyring and config folder.
        if (std::getenv("DORVEX_PRIVATE_SECRET_SERVICE") == nullptr) {
            GTEST_FAIL() << "run under tests/support/with-secret-service";
        }
        forget_the_key();
    }
};

// Locks the login keyring the way a screen lock or the user in the password manager does.
void lock_the_keyring() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr);
    SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr);
    GList* objects = g_list_append(nullptr, collection);
    EXPECT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);
}

TEST_F(SecretServiceStore, KeepsOneKeyAndFindsIt) {
    auto store = make_secret_service_store();
    StoreKey found;
    auto first = store->find_key(found);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_FALSE(*first);

    for (std::uint8_t fill : {0x11, 0x22}) {
        KeyBytes key{};
        key.fill(fill);
        key[0] = 0; // bytes, not text: a zero inside must survive
        ASSERT_TRUE(store->keep_key(key));
        auto again = store->find_key(found);
        ASSERT_TRUE(again && *again);
        EXPECT_EQ(found.bytes, key);
    }
}

// The sealed files of a copied home open only with the user's session: the key moves from its file
// into the keyring, and the files left in the home hold no key.
TEST_F(SecretServiceStore, TheKeyFileMovesIntoTheKeyring) {
    auto file_only = make_data_protection(config_key_file());
    const auto sealed = file_only->protect(std::vector<std::uint8_t>{'p', 'w'});
    ASSERT_TRUE(sealed);
    const std::string old_key = testing::read_text(config_key_file());
    ASSERT_EQ(old_key.size(), StoreKey::size);

    const auto services = system_services();
    auto opened = services.protection->unprotect(*sealed);
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(*opened, (std::vector<std::uint8_t>{'p', 'w'}));

    StoreKey kept;
    ASSERT_TRUE(make_secret_service_store()->find_key(kept).value_or(false));
    EXPECT_EQ(text_of(kept.bytes), old_key);
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(config_home() / data_folder_name)) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(testing::read_text(entry.path()).find(old_key), std::string::npos) << entry.path();
        }
    }

    // A locked keyring is not an empty one: nothing is sealed or opened, no key is made anew, and
    // the call ends (no one is there to answer the prompt to unlock).
    lock_the_keyring();
    StoreKey none;
    EXPECT_FALSE(make_secret_service_store(std::chrono::seconds(5))->find_key(none));
    const std::string marker = testing::read_text(config_key_file());
    EXPECT_FALSE(services.protection->unprotect(*sealed));
    EXPECT_FALSE(services.protection->protect(std::vector<std::uint8_t>{1}));
    EXPECT_EQ(testing::read_text(config_key_file()), marker);
}

} // namespace
} // namespace dorvex::platform
