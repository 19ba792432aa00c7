#include "fault_fs.hpp"
#include "files.hpp"
#include "platform/paths.hpp"
#include "platform/posix_services.hpp"
#include "temp_folder.hpp"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dorvex::platform {
namespace {

using dorvex::testing::mode_of;
using dorvex::testing::read_text;
using dorvex::testing::TempFolder;

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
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

// Readers only learn the path; the first store makes the folder, private.
TEST(FileStore, DataFolderIsCreatedPrivateUnderTheXdgDataHomeByTheFirstStore) {
    TempFolder temp;
    ScopedEnv data_home("XDG_DATA_HOME", (temp / "share").string());
    auto store = make_file_store();
    auto folder = store->data_folder();
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(path_from_utf8(*folder), temp / "share" / "com.dorvex.shell");
    EXPECT_FALSE(std::filesystem::exists(temp / "share"));
    EXPECT_EQ(store->read_file("login.dat", 100).status, ReadStatus::absent);
    EXPECT_FALSE(std::filesystem::exists(temp / "share"));
    ASSERT_TRUE(store->store_file("login.dat", bytes_of("x")));
    EXPECT_EQ(mode_of(path_from_utf8(*folder)), 0700u);
}

// A data folder another user could change is refused by readers and writers alike, and nothing is
// written into it.
TEST(FileStore, DataFolderOfAnotherUserOrWritableByOthersIsRefused) {
    struct Case {
        const char* name;
        bool needs_root;
        void (*spoil)(const std::filesystem::path&);
    };
    const Case cases[] = {
        {"mode 0777", false, [](const std::filesystem::path& f) { ::chmod(f.c_str(), 0777); }},
        {"mode 0720", false, [](const std::filesystem::path& f) { ::chmod(f.c_str(), 0720); }},
        {"another owner", true,
         [](const std::filesystem::path& f) {
             ASSERT_EQ(::chown(f.c_str(), testing::other_uid, testing::other_gid), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !testing::running_as_root()) {
            std::printf("skipped \"%s\": changing a folder's owner needs root\n", c.name);
            continue;
        }
        TempFolder temp;
        const auto folder = temp / "data";
        auto store = make_file_store(folder);
        ASSERT_TRUE(store->store_file("device.key", bytes_of("earlier")));
        c.spoil(folder);
        auto found = store->data_folder();
        ASSERT_FALSE(found);
        EXPECT_EQ(found.error().code, errc::refused);
        EXPECT_EQ(store->read_file("device.key", 100).status, ReadStatus::failed);
        EXPECT_FALSE(store->set_aside("device.key", "device.key.old"));
        EXPECT_FALSE(store->remove_file("device.key"));
        auto stored = store->store_file("device.key", bytes_of("new"));
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error().code, errc::refused);
        EXPECT_EQ(read_text(folder / "device.key"), "earlier");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    }
}

TEST(FileStore, StoresWholeFilesPrivatelyAndLeavesNoTemporary) {
    TempFolder temp;
    auto store = make_file_store(temp / "data");
    const auto target = temp / "data" / "login.dat";
    ASSERT_TRUE(store->store_file("login.dat", bytes_of("first")));
    ASSERT_TRUE(store->store_file("login.dat", bytes_of("second, longer")));
    EXPECT_EQ(read_text(target), "second, longer");
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(mode_of(temp / "data"), 0700u);
    EXPECT_FALSE(std::filesystem::exists(temp / "data" / "login.tmp"));
}

// Reads are bounded and tell a missing file from one that is there but cannot be read.
TEST(FileStore, ReadsSmallFilesAndTellsAbsentFromUnreadable) {
    TempFolder temp;
    auto store = make_file_store(temp / "data");
    ASSERT_TRUE(store->store_file("exact", bytes_of("12345")));
    ASSERT_TRUE(store->store_file("longer", bytes_of("123456")));
    ASSERT_TRUE(store->store_file("empty", {}));
    std::filesystem::create_directories(temp / "data" / "a-folder");
    ASSERT_EQ(::mkfifo((temp / "data" / "a-pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(temp / "data" / "nowhere", temp / "data" / "a-dangling-link");
    struct Case {
        const char* name;
        ReadStatus status;
        std::string content;
    };
    const Case cases[] = {
        {"exact", ReadStatus::read, "12345"},
        {"empty", ReadStatus::read, ""},
        {"longer", ReadStatus::too_large, ""},
        {"missing", ReadStatus::absent, ""},
        {"a-folder", ReadStatus::failed, ""},
        {"../data/exact", ReadStatus::failed, ""},
        // A pipe is refused instead of waited on; a link to nothing is there, not absent.
        {"a-pipe", ReadStatus::failed, ""},
        {"a-dangling-link", ReadStatus::failed, ""},
        {"..", ReadStatus::failed, ""},
        {"", ReadStatus::failed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = store->read_file(c.name, 5);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(std::string(read.content.begin(), read.content.end()), c.content);
    }
    // Only plain names: nothing is written, removed or renamed outside the folder.
    EXPECT_FALSE(store->store_file("../escaped", bytes_of("x")));
    EXPECT_FALSE(store->remove_file("../data/exact"));
    EXPECT_FALSE(store->set_aside("exact", "../escaped"));
    EXPECT_FALSE(std::filesystem::exists(temp / "escaped"));
    EXPECT_EQ(store->read_file("exact", 5).status, ReadStatus::read);
}

TEST(FileStore, RemovesAndSetsAsideWithinTheFolder) {
    TempFolder temp;
    const auto folder = temp / "data";
    auto store = make_file_store(folder);
    ASSERT_TRUE(store->store_file("device.key", bytes_of("unusable")));
    ASSERT_TRUE(store->store_file("device.key.old", bytes_of("an earlier set-aside")));
    ASSERT_TRUE(store->set_aside("device.key", "device.key.old"));
    EXPECT_FALSE(std::filesystem::exists(folder / "device.key"));
    EXPECT_EQ(read_text(folder / "device.key.old"), "unusable");
    // Nothing to set aside, or a folder in the way: a failure, and both stay as they were.
    EXPECT_FALSE(store->set_aside("device.key", "device.key.old"));
    ASSERT_TRUE(store->store_file("device.key", bytes_of("second")));
    std::filesystem::remove(folder / "device.key.old");
    std::filesystem::create_directories(folder / "device.key.old" / "inside");
    EXPECT_FALSE(store->set_aside("device.key", "device.key.old"));
    EXPECT_EQ(read_text(folder / "device.key"), "second");

    ASSERT_TRUE(store->remove_file("device.key"));
    EXPECT_FALSE(std::filesystem::exists(folder / "device.key"));
    EXPECT_TRUE(store->remove_file("device.key"));      // already gone
    EXPECT_FALSE(store->remove_file("device.key.old")); // a folder is not the shell's file
}

// A killed writer's temporary is removed by the next store of that file; a temporary that a live
// writer holds, other files and anything that is not a plain file are left alone.
TEST(FileStore, NextStoreRemovesTemporariesThatKilledWritersLeft) {
    TempFolder temp;
    const auto folder = temp / "data";
    auto store = make_file_store(folder);
    ASSERT_TRUE(store->store_file("login.dat", bytes_of("first")));
    const auto make = [&folder](const std::string& name) { std::ofstream(folder / name) << "left"; };
    const std::vector<std::string> stale = {".login.dat.Ab12Z9", ".login.dat.000000"};
    const std::vector<std::string> kept = {".login.dat.Ab12Z",   ".login.dat.Ab12Z9x", "login.dat.Ab12Z9",
                                           ".device.key.Ab12Z9", ".login.dat.Ab-2Z9",  ".login.dat.held00"};
    for (const auto& name : stale) {
        make(name);
    }
    for (const auto& name : kept) {
        make(name);
    }
    std::filesystem::create_symlink(temp / "elsewhere", folder / ".login.dat.link00");
    std::filesystem::create_directory(folder / ".login.dat.dir000");
    // A writer at work holds its temporary's lock.
    const int held = ::open((folder / ".login.dat.held00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_TRUE(store->store_file("login.dat", bytes_of("second")));
    ::close(held);
    EXPECT_EQ(read_text(folder / "login.dat"), "second");
    for (const auto& name : stale) {
        EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    }
    for (const auto& name : kept) {
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder / ".login.dat.link00"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / ".login.dat.dir000"));
}

// Paths cross as UTF-8 text; here that text is the path's own bytes, whatever they are.
TEST(Paths, TextIsThePathsOwnBytes) {
    for (const std::string text : {"/home/u/plan.pdf",
                                   "/home/u/pl\xff\xfe"
                                   "an.pdf",
                                   "relative/J\xc3\xbcrgen"}) {
        EXPECT_EQ(path_to_utf8(path_from_utf8(text)), text);
        EXPECT_EQ(path_from_utf8(text).native(), text);
    }
    const std::pair<const char*, const char*> names[] = {
        {"/home/u/plan.pdf", "plan.pdf"},
        {"plan.pdf", "plan.pdf"},
        {"/home/u/", ""},
        {"/home/u/a\\b.txt", "a\\b.txt"},
        {"", ""},
    };
    for (const auto& [path, name] : names) {
        EXPECT_EQ(file_name_of(path), name) << path;
    }
}

// A target that is a non-empty folder cannot be renamed over: the store fails after writing the
// temporary, and must leave the target alone and remove the temporary.
TEST(FileStore, FailedRenameLeavesTheTargetAndNoTemporary) {
    for (const char* target_name : {"device.key", "login.dat", "noextension"}) {
        SCOPED_TRACE(target_name);
        TempFolder temp;
        const auto target = temp / target_name;
        std::filesystem::create_directories(target / "inside");
        auto stored = store_file_atomically(target, bytes_of("new"));
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error().code, errc::io);
        EXPECT_TRUE(std::filesystem::exists(target / "inside"));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);
    }
}

// Links planted where a fixed temporary name used to be are never followed, and two writers at once
// never share a temporary.
TEST(FileStore, PlantedLinksAreNotFollowedAndConcurrentWritersDoNotCollide) {
    TempFolder temp;
    const auto folder = temp / "data";
    std::filesystem::create_directories(folder);
    const auto elsewhere = temp / "elsewhere";
    std::ofstream(elsewhere) << "victim";
    for (const char* name : {"device.tmp", ".device.key.tmp", "device.key.tmp"}) {
        std::filesystem::create_symlink(elsewhere, folder / name);
    }
    const std::string first(200 * 1024, '1');
    const std::string second(300 * 1024, '2');
    std::thread other([&] {
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(store_file_atomically(folder / "device.key", bytes_of(first)));
        }
    });
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(store_file_atomically(folder / "device.key", bytes_of(second)));
    }
    other.join();
    const auto content = read_text(folder / "device.key");
    EXPECT_TRUE(content == first || content == second);
    EXPECT_EQ(read_text(elsewhere), "victim");
    // Only the target and the planted links remain.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 4);
}

// Faults of a real file system: whatever fails, the earlier file is intact and no temporary is left.
TEST(FileStore, FullOrReadOnlyFileSystemLeavesTheEarlierFileIntact) {
    struct Case {
        const char* name;
        bool (*spoil)(const testing::SmallFileSystem&);
    };
    const Case cases[] = {
        {"full to the last block",
         [](const testing::SmallFileSystem& fs) {
             fs.fill();
             return true;
         }},
        {"read-only", [](const testing::SmallFileSystem& fs) { return fs.make_read_only(); }},
    };
    using writer = result<> (*)(const std::filesystem::path&, std::span<const std::uint8_t>);
    const std::pair<const char*, writer> writers[] = {{"store", &store_file_atomically},
                                                      {"saved file", &write_user_file}};
    for (const auto& c : cases) {
        for (const auto& [writer_name, write] : writers) {
            SCOPED_TRACE(std::string(c.name) + ", " + writer_name);
            testing::SmallFileSystem fs(64);
            if (!fs.mounted()) {
                GTEST_SKIP() << "mounting a small tmpfs needs root";
            }
            const auto target = fs.root() / "report.pdf";
            const std::string earlier(6000, 'e');
            ASSERT_TRUE(write(target, bytes_of(earlier)));
            ASSERT_TRUE(c.spoil(fs));
            auto stored = write(target, bytes_of(std::string(20000, 'n')));
            ASSERT_FALSE(stored);
            EXPECT_EQ(stored.error().code, errc::io);
            EXPECT_EQ(read_text(target), earlier);
            for (const auto& entry : std::filesystem::directory_iterator(fs.root())) {
                const auto name = entry.path().filename().string();
                EXPECT_TRUE(name == "report.pdf" || name == ".filler") << name;
            }
        }
    }
}

// A saved file keeps the permissions it had; a new one gets those the umask allows.
TEST(FileStore, UserFilesKeepTheirModeWhenReplaced) {
    TempFolder temp;
    const auto kept = temp / "kept.txt";
    std::ofstream(kept) << "old";
    ::chmod(kept.c_str(), 0640);
    ASSERT_TRUE(write_user_file(kept, bytes_of("new")));
    EXPECT_EQ(read_text(kept), "new");
    EXPECT_EQ(mode_of(kept), 0640u);
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(write_user_file(temp / "fresh.txt", bytes_of("x")));
    ::umask(mask);
    EXPECT_EQ(mode_of(temp / "fresh.txt"), 0644u);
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
    // On a loaded machine a child can take longer to start than the delays span, so that a run of
    // kills all land before its first rename: while one outcome is still missing, each further
    // sixty rounds spread their kills twice as wide, within a bound.
    for (int round = 0; round < 60 || ((saw_old == 0 || saw_new == 0) && round < 360); ++round) {
        if (round > 0 && round % 60 == 0) {
            delay = std::uniform_int_distribution<long>(0, 2 * delay.max());
        }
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
    // The killed writers' temporaries go with the next store.
    ASSERT_TRUE(store_file_atomically(target, bytes_of(old_content)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);
}

// A writer that dies in the middle of writing (here by the file-size limit, which ends it with
// SIGXFSZ inside the write) leaves nothing in the folder, for both writers: the content has no name
// until just before the rename.
TEST(FileStore, AWriterKilledWhileWritingLeavesNoTemporary) {
    using writer = result<> (*)(const std::filesystem::path&, std::span<const std::uint8_t>);
    const std::pair<const char*, writer> writers[] = {{"store", &store_file_atomically},
                                                      {"user file", &write_user_file}};
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        TempFolder temp;
        const auto target = temp / "report.pdf";
        ASSERT_TRUE(write(target, bytes_of("old")));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit small{64 * 1024, 64 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &small);
            (void)write(target, bytes_of(std::string(256 * 1024, 'n')));
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        EXPECT_EQ(read_text(target), "old");
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
            left.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{"report.pdf"});
    }
}

} // namespace
} // namespace dorvex::platform
