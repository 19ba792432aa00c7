#include "platform/paths.hpp"
#include "platform/win32_services.hpp"
#include "temp_folder.hpp"
#include "win32_test_support.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace dorvex::platform {
namespace {

using dorvex::testing::TempFolder;

bytes bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(path_to_utf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Win32FileStore, DataFolderIsTheApplicationFolderInLocalAppData) {
    auto folder = make_file_store()->data_folder();
    ASSERT_TRUE(folder) << folder.error().message;
    const auto path = path_from_utf8(*folder);
    EXPECT_EQ(path.filename(), "com.dorvex.shell");
    // The known folder, not a guess from the environment; wine keeps it where Windows does.
    EXPECT_EQ(path.parent_path().filename(), "Local");
    EXPECT_EQ(path.parent_path().parent_path().filename(), "AppData");
}

TEST(Win32FileStore, StoresReadsAndRemovesFilesByName) {
    TempFolder temp;
    const auto folder = temp / "data" / "com.dorvex.shell";
    auto store = make_file_store(folder);
    // A reader creates nothing.
    EXPECT_EQ(store->read_file("login.dat", 64).status, ReadStatus::absent);
    EXPECT_FALSE(std::filesystem::exists(folder));

    ASSERT_TRUE(store->store_file("login.dat", bytes_of("first")));
    ASSERT_TRUE(store->store_file("login.dat", bytes_of("second, longer")));
    auto read = store->read_file("login.dat", 14);
    EXPECT_EQ(read.status, ReadStatus::read);
    EXPECT_EQ(std::string(read.content.begin(), read.content.end()), "second, longer");
    EXPECT_EQ(store->read_file("login.dat", 13).status, ReadStatus::too_large);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"login.dat"});

    // UTF-8 names reach the disk as the same characters.
    ASSERT_TRUE(store->store_file("\xc8\x99tiri.json", bytes_of("{}")));
    EXPECT_TRUE(std::filesystem::exists(folder / L"\u0219tiri.json"));

    // A folder in a file's place exists but cannot be read: never taken for an absent file.
    std::filesystem::create_directory(folder / "device.key");
    EXPECT_EQ(store->read_file("device.key", 64).status, ReadStatus::failed);

    ASSERT_TRUE(store->remove_file("login.dat"));
    EXPECT_EQ(store->read_file("login.dat", 64).status, ReadStatus::absent);
    EXPECT_TRUE(store->remove_file("login.dat")) << "an absent file is removed already";
}

TEST(Win32FileStore, NamesThatLeaveTheFolderAreRefused) {
    TempFolder temp;
    auto store = make_file_store(temp / "data");
    const std::vector<std::string> names = {
        "", ".", "..", "..\\escape", "sub/escape", "C:escape", "file:stream", std::string("nul\0byte", 8)};
    for (const auto& name : names) {
        EXPECT_FALSE(store->store_file(name, bytes_of("x"))) << name;
        EXPECT_EQ(store->read_file(name, 64).status, ReadStatus::failed) << name;
        EXPECT_FALSE(store->remove_file(name)) << name;
        EXPECT_FALSE(store->set_aside("login.dat", name)) << name;
    }
    EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{}) << "nothing was written anywhere";
}

TEST(Win32FileStore, SetAsideReplacesTheAsideOrLeavesBothAsTheyWere) {
    TempFolder temp;
    auto store = make_file_store(temp.path());
    ASSERT_TRUE(store->store_file("login.dat", bytes_of("damaged")));
    ASSERT_TRUE(store->store_file("login.dat.bad", bytes_of("older")));
    ASSERT_TRUE(store->set_aside("login.dat", "login.dat.bad"));
    EXPECT_EQ(testing::read_file(temp / "login.dat.bad"), "damaged");
    EXPECT_FALSE(std::filesystem::exists(temp / "login.dat"));

    EXPECT_FALSE(store->set_aside("login.dat", "login.dat.bad")) << "nothing to set aside";
    EXPECT_EQ(testing::read_file(temp / "login.dat.bad"), "damaged");

    ASSERT_TRUE(store->store_file("login.dat", bytes_of("new")));
    std::filesystem::create_directory(temp / "folder.bad");
    EXPECT_FALSE(store->set_aside("login.dat", "folder.bad"));
    EXPECT_EQ(testing::read_file(temp / "login.dat"), "new");
    EXPECT_TRUE(std::filesystem::is_directory(temp / "folder.bad"));
}

TEST(Win32FileStore, AFailedStoreLeavesTheTargetAndNoTemporary) {
    TempFolder temp;
    // A folder in the target's place cannot be replaced by a file.
    const auto target = temp / "device.key";
    std::filesystem::create_directory(target);
    std::filesystem::create_directory(target / "inside");
    auto stored = store_file_atomically(target, bytes_of("new"));
    EXPECT_FALSE(stored);
    EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
    EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"device.key"});
}

TEST(Win32FileStore, AReaderHoldingTheFileDelaysTheStoreInsteadOfFailingIt) {
    TempFolder temp;
    const auto target = temp / "update-declined.json";
    ASSERT_TRUE(store_file_atomically(target, bytes_of("old")));
    // The C library's readers share reading and writing but not deletion, so the replacement has
    // to wait until the reader is done.
    HANDLE reader = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread closer([reader] {
        Sleep(200);
        CloseHandle(reader);
    });
    auto stored = store_file_atomically(target, bytes_of("new"));
    closer.join();
    ASSERT_TRUE(stored) << stored.error().message;
    EXPECT_EQ(testing::read_file(target), "new");
}

TEST(Win32FileStore, KilledWritersLeaveTheOldOrTheNewContentWholeAndTheNextStoreCleansUp) {
    TempFolder temp;
    const auto target = temp / "device.key";
    ASSERT_TRUE(store_file_atomically(target, bytes(1u << 20u, 'a')));
    std::mt19937 pick(std::random_device{}());
    std::uniform_int_distribution<int> delay_ms(5, 120);
    int kills = 0;
    for (int round = 0; round < 15; ++round) {
        testing::Child writer(testing::probe_program(), {L"store", target.native()});
        ASSERT_TRUE(writer.started());
        Sleep(static_cast<DWORD>(delay_ms(pick)));
        if (!writer.wait(std::chrono::milliseconds(0))) {
            ++kills;
        }
        writer.kill();
        ASSERT_TRUE(writer.wait(std::chrono::seconds(10)));
        const std::string content = testing::read_file(target);
        ASSERT_EQ(content.size(), 1u << 20u) << "round " << round;
        EXPECT_TRUE(content == std::string(1u << 20u, 'a') || content == std::string(1u << 20u, 'b'))
            << "round " << round;
    }
    EXPECT_GT(kills, 10) << "the writer ended by itself";

    // A temporary whose writer is alive (this process) stays; the dead writers' ones go.
    const auto live = temp / (".device.key." + std::to_string(GetCurrentProcessId()) + "-000000000000.tmp");
    std::ofstream(live) << "being written";
    ASSERT_TRUE(store_file_atomically(target, bytes_of("last")));
    EXPECT_EQ(names_in(temp.path()), (std::vector<std::string>{path_to_utf8(live.filename()), "device.key"}));
}

} // namespace
} // namespace dorvex::platform
