#include "platform/win32_services.hpp"
#include "temp_folder.hpp"
#include "win32_test_support.hpp"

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
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Win32FileStore, DataFolderIsTheApplicationFolderInLocalAppData) {
    auto folder = make_file_store()->data_folder();
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(folder->filename(), "com.dorvex.shell");
    // The known folder, not a guess from the environment; wine keeps it where Windows does.
    EXPECT_EQ(folder->parent_path().filename(), "Local");
    EXPECT_EQ(folder->parent_path().parent_path().filename(), "AppData");
}

TEST(Win32FileStore, StoresWholeFilesAndLeavesNoTemporary) {
    TempFolder temp;
    auto store = make_file_store(temp.path());
    const auto target = temp / "sub" / "folder" / "login.dat";
    ASSERT_TRUE(store->store_file(target, bytes_of("first")));
    ASSERT_TRUE(store->store_file(target, bytes_of("second, longer")));
    EXPECT_EQ(testing::read_file(target), "second, longer");
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"login.dat"});

    ASSERT_TRUE(store->store_file(target, {}));
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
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

TEST(Win32FileStore, KilledWritersLeaveTheOldOrTheNewContentWhole) {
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
        const std::string content = testing::read_file(target);
        ASSERT_EQ(content.size(), 1u << 20u) << "round " << round;
        EXPECT_TRUE(content == std::string(1u << 20u, 'a') || content == std::string(1u << 20u, 'b'))
            << "round " << round;
    }
    EXPECT_GT(kills, 10) << "the writer ended by itself";
}

} // namespace
} // namespace dorvex::platform
