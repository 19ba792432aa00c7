#include "platform/posix_services.hpp"
#include "temp_folder.hpp"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dorvex::platform {
namespace {

using dorvex::testing::TempFolder;

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777u;
}

// Restores an environment variable at the end of a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(FileStore, DataFolderIsCreatedPrivateUnderTheXdgDataHome) {
    TempFolder temp;
    ScopedEnv data_home("XDG_DATA_HOME", (temp / "share").string());
    auto store = make_file_store();
    auto folder = store->data_folder();
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(*folder, temp / "share" / "com.dorvex.shell");
    EXPECT_EQ(mode_of(*folder), 0700u);
}

TEST(FileStore, StoresWholeFilesPrivatelyAndLeavesNoTemporary) {
    TempFolder temp;
    auto store = make_file_store(temp / "data");
    const auto target = temp / "data" / "login.dat";
    ASSERT_TRUE(store->store_file(target, bytes_of("first")));
    ASSERT_TRUE(store->store_file(target, bytes_of("second, longer")));
    EXPECT_EQ(read_text(target), "second, longer");
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(mode_of(temp / "data"), 0700u);
    EXPECT_FALSE(std::filesystem::exists(temp / "data" / "login.tmp"));
}

// A target that is a non-empty folder cannot be renamed over: the store then fails after writing the
// temporary, which shows where the temporary goes and that the target is left alone.
TEST(FileStore, FailedRenameKeepsTheTemporaryBesideAnUntouchedTarget) {
    const std::pair<const char*, const char*> names[] = {
        {"device.key", "device.tmp"},
        {"login.dat", "login.tmp"},
        {"device.key.old", "device.key.tmp"},
        {"noextension", "noextension.tmp"},
    };
    for (const auto& [target_name, temporary_name] : names) {
        SCOPED_TRACE(target_name);
        TempFolder temp;
        const auto target = temp / target_name;
        std::filesystem::create_directories(target / "inside");
        auto stored = store_file_atomically(target, bytes_of("new"));
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error().code, errc::io);
        EXPECT_EQ(read_text(temp / temporary_name), "new");
        EXPECT_TRUE(std::filesystem::exists(target / "inside"));
    }
}

TEST(FileStore, MissingAncestorsAreCreated) {
    TempFolder temp;
    const auto target = temp / "a" / "b" / "c.json";
    ASSERT_TRUE(store_file_atomically(target, bytes_of("{}")));
    EXPECT_EQ(read_text(target), "{}");
}

// A writer killed at any point must leave the target either with its old or its new content, whole.
TEST(FileStore, KilledWriterNeverLeavesATornTarget) {
    TempFolder temp;
    const auto target = temp / "state.dat";
    // Large enough that a write takes many system calls' worth of time.
    std::string old_content(256 * 1024, 'o');
    std::string new_content(384 * 1024, 'n');
    old_content.front() = '<';
    new_content.back() = '>';
    ASSERT_TRUE(store_file_atomically(target, bytes_of(old_content)));

    // Kill points are spread over about four stores' time, so that kills land before, during and
    // after the rename.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(store_file_atomically(target, bytes_of(old_content)));
    const auto one_store =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    std::mt19937 random(12345);
    std::uniform_int_distribution<long> delay(0, std::max<long>(4 * one_store.count(), 200));

    int saw_old = 0;
    int saw_new = 0;
    for (int round = 0; round < 60; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const auto next = bytes_of(new_content);
            const auto back = bytes_of(old_content);
            for (;;) {
                (void)store_file_atomically(target, next);
                (void)store_file_atomically(target, back);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string seen = read_text(target);
        if (seen == old_content) {
            ++saw_old;
        } else if (seen == new_content) {
            ++saw_new;
        } else {
            FAIL() << "round " << round << ": torn target of " << seen.size() << " bytes";
        }
    }
    // Both outcomes must occur, or the kills did not land where they should.
    EXPECT_GT(saw_old, 0);
    EXPECT_GT(saw_new, 0);
}

} // namespace
} // namespace dorvex::platform
