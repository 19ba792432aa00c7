/*
 * Checks how the server's accounts get from a seed file into a private state file and back, using
 * real files in a temporary folder per test. The first start hashes the seed's passwords and
 * writes the state; later starts read the state unless a reset is asked for. The other tests cover
 * the parser's refusals, the order of snapshots in the writer and the lock on the folder.
 */
#include "devserver/directory.hpp"
#include "devserver/state_file.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace dorvex::devserver {
namespace {

namespace fs = std::filesystem;

// Must be created inside a running test, because the folder is named after the process and the
// current test. The destructor removes it even when a failed ASSERT leaves the test early.
struct TempFolder {
    fs::path path =
        fs::temp_directory_path() / ("devserver-test-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
};

// The second user has no password and the invitation no expiry, so the test can check what is
// filled in for them: an empty hash, and 30 days from the time given.
const char* const seed_text = R"({
  "_note": "development values",
  "users": [
    {"username": "demo", "devPassword": "demo-parola-2026", "deviceLimit": 3},
    {"username": "invited"}
  ],
  "invitations": [{"token": "t1", "username": "invited"}]
})";

TEST(State, TheSeedIsHashedAndTheStateKeepsOnlyHashes) {
    TempFolder folder;
    const auto seed_file = folder.path / "seed.json";
    std::ofstream(seed_file) << seed_text;
    const auto state_file = folder.path / "data" / "state.json";

    const auto created = load_or_seed(state_file, seed_file, minimum_cost(), false, 1000);
    ASSERT_TRUE(created.has_value()) << created.error().message;
    EXPECT_TRUE(password_matches(created->users[0].password_hash, "demo-parola-2026"));
    EXPECT_EQ(created->users[0].device_limit, 3u);
    EXPECT_TRUE(created->users[1].password_hash.empty());
    // With a start time of 1000 this is 1000 + 2592000 = 2593000 seconds.
    EXPECT_EQ(created->invitations[0].expires_at, 1000 + 30 * 24 * 3600);

    const auto stored = read_json_file(state_file).value().dump();
    EXPECT_EQ(stored.find("demo-parola-2026"), std::string::npos);
    EXPECT_EQ(fs::status(state_file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Later starts read the state, not the seed: changes made since survive.
    auto changed = *created;
    changed.users[0].device_limit = 7;
    ASSERT_TRUE(write_private_file(state_file, to_json(changed).dump()).has_value());
    EXPECT_EQ(load_or_seed(state_file, seed_file, minimum_cost(), false, 2000)->users[0].device_limit, 7u);
    EXPECT_EQ(load_or_seed(state_file, seed_file, minimum_cost(), true, 2000)->users[0].device_limit, 3u)
        << "a reset starts again from the seed";
}

TEST(State, MalformedDocumentsAreRefused) {
    // Each entry breaks one rule, among them a repeated username, a negative device limit, a
    // string where a boolean belongs and an invitation for a user who is not listed.
    const char* const documents[] = {
        R"([])",
        R"({"users": {}})",
        R"({"users": [{"username": "a"}, {"username": "a"}]})",
        R"({"users": [{"username": "a", "devPassword": "plain"}]})",
        R"({"users": [{"username": "a", "deviceLimit": -1}]})",
        R"({"users": [{"username": "a", "clientActive": "yes"}]})",
        R"({"users": [{"username": "a", "devices": [{"publicKey": "short"}]}]})",
        R"({"users": [{"username": "a"}], "invitations": [{"token": "t", "username": "b"}]})",
    };
    for (const char* text : documents) {
        EXPECT_FALSE(directory_from_json(json::parse(text)).has_value()) << text;
    }
}

TEST(State, TheWriterKeepsTheNewestSnapshotWhateverTheOrderOfArrival) {
    TempFolder folder;
    const auto target = folder.path / "state.json";
    {
        StateWriter writer(target);
        // The second argument ranks the snapshots. Whether version 2 is already on disk or still
        // pending when version 1 arrives, the older one must not replace it.
        writer.submit(json{{"version", 2}}, 2);
        writer.submit(json{{"version", 1}}, 1);
    } // the destructor writes what is pending
    EXPECT_EQ(read_json_file(target).value()["version"], 2);
}

TEST(State, TheAdministrationLockIsExclusive) {
    TempFolder folder;
    auto first = FolderLock::acquire(folder.path);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(FolderLock::acquire(folder.path).has_value());
    {
        // The lock moves into this inner scope and ends with it. The moved-from object outside is
        // still alive, so the next acquire also shows that it no longer holds the folder.
        auto moved = std::move(*first);
    }
    EXPECT_TRUE(FolderLock::acquire(folder.path).has_value()) << "released with its owner";
}

} // namespace
} // namespace dorvex::devserver
