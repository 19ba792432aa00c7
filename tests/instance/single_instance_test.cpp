#include "fault_fs.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A probe process with a pipe to its standard input and one from its standard output.
struct Probe {
    pid_t pid = -1;
    int in = -1;
    FILE* out = nullptr;

    static Probe start(const std::vector<std::string>& extra) {
        int to_child[2];
        int from_child[2];
        EXPECT_EQ(::pipe(to_child), 0);
        EXPECT_EQ(::pipe(from_child), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
        // The child must not keep the parent's ends. Holding the write end of its own input pipe,
        // it would never see end of input, and finish() would wait forever.
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        std::vector<std::string> args{INSTANCE_PROBE};
        args.insert(args.end(), extra.begin(), extra.end());
        // These pointers refer into the strings of args, so args must not change between here and
        // the spawn.
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        Probe probe;
        // Passes on the current environment, including the XDG_RUNTIME_DIR that the test has set
        // by now.
        EXPECT_EQ(posix_spawn(&probe.pid, INSTANCE_PROBE, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_child[0]);
        ::close(from_child[1]);
        // Only the parent's ends are kept. With the child's write end closed here, reading reports
        // end of file once the probe has gone.
        probe.in = to_child[1];
        probe.out = ::fdopen(from_child[0], "r");
        return probe;
    }

    // Blocks until the probe has printed a line or closed its output; the latter gives an empty
    // string.
    std::string line() {
        char buffer[1024];
        if (std::fgets(buffer, sizeof(buffer), out) == nullptr)
            return {};
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    // Closing the input ends the read loop of a first instance, so this must come before the wait.
    // Probes started later inherit the pipes of earlier ones, so the later probe has to be
    // finished first. A probe killed by a signal gives -1.
    int finish() {
        if (in >= 0)
            ::close(in);
        in = -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (out != nullptr)
            std::fclose(out);
        out = nullptr;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() / ("dorvex-instance-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        // Others must have no access, since a start refuses a session folder that other users may
        // write to.
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

TEST_F(SingleInstanceTest, ASecondStartHandsOverAndEndsWithZero) {
    Probe first = Probe::start({});
    // The probe prints this only after its start has succeeded, so the second one surely comes
    // later.
    ASSERT_EQ(first.line(), "first");

    // The argument with a space shows that arguments travel as a list and are not split or joined
    // on the way.
    Probe second = Probe::start({"--ignored", "two words"});
    EXPECT_EQ(second.finish(), 0);
    EXPECT_EQ(first.line(),
              std::string("handover cwd=/probe-cwd [") + INSTANCE_PROBE + "] [--ignored] [two words]");

    // Once the first has ended, the next start is a first instance again.
    EXPECT_EQ(first.finish(), 0);
    // Its "first" shows that the ended instance left nothing behind that blocks a new start.
    Probe third = Probe::start({});
    EXPECT_EQ(third.line(), "first");
    EXPECT_EQ(third.finish(), 0);
}

// The desktop's activation token of the second start reaches the first, which needs it to raise its
// window on Wayland; the Wayland one is preferred over the X11 startup id.
TEST_F(SingleInstanceTest, TheSecondStartsActivationTokenIsHandedOver) {
    ::unsetenv("XDG_ACTIVATION_TOKEN");
    ::unsetenv("DESKTOP_STARTUP_ID");
    Probe first = Probe::start({});
    ASSERT_EQ(first.line(), "first");

    ::setenv("DESKTOP_STARTUP_ID", "x11-id_TIME12345", 1);
    Probe second = Probe::start({});
    EXPECT_EQ(second.finish(), 0);
    EXPECT_EQ(first.line(),
              std::string("handover cwd=/probe-cwd [") + INSTANCE_PROBE + "] token=x11-id_TIME12345");

    ::setenv("XDG_ACTIVATION_TOKEN", "wayland-token-1", 1);
    Probe third = Probe::start({});
    EXPECT_EQ(third.finish(), 0);
    EXPECT_EQ(first.line(),
              std::string("handover cwd=/probe-cwd [") + INSTANCE_PROBE + "] token=wayland-token-1");
    ::unsetenv("XDG_ACTIVATION_TOKEN");
    ::unsetenv("DESKTOP_STARTUP_ID");

    // Without one the hand-over carries none, and the window is raised as before.
    Probe fourth = Probe::start({});
    EXPECT_EQ(fourth.finish(), 0);
    EXPECT_EQ(first.line(), std::string("handover cwd=/probe-cwd [") + INSTANCE_PROBE + "]");
    EXPECT_EQ(first.finish(), 0);
}

TEST_F(SingleInstanceTest, ARestartThatLetsGoOfTheLockFirstStartsAFirstInstance) {
    const auto report = m_dir / "report";
    Probe restarting = Probe::start({"--restart", report.string()});
    EXPECT_EQ(restarting.finish(), 0);
    std::string seen;
    // The restarted program is a child of the probe, not of this test, so it cannot be waited for.
    // Its report is polled up to 500 times at 10 ms, about five seconds; a missing or still empty
    // file leaves seen empty and the loop goes on.
    for (int i = 0; i < 500 && seen.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(report);
        std::getline(in, seen);
    }
    // "second" would mean that the new process still found the lock held.
    EXPECT_EQ(seen, "first");
}

TEST_F(SingleInstanceTest, InstancesOfAnotherSessionDoNotSeeEachOther) {
    Probe first = Probe::start({});
    ASSERT_EQ(first.line(), "first");
    // Lies inside m_dir so that TearDown removes it too. Changing the variable affects later
    // starts only; the running first probe keeps its own copy.
    const auto other = m_dir / "other-session";
    std::filesystem::create_directories(other);
    std::filesystem::permissions(other, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
    Probe elsewhere = Probe::start({});
    EXPECT_EQ(elsewhere.line(), "first");
    EXPECT_EQ(elsewhere.finish(), 0);
    EXPECT_EQ(first.finish(), 0);
}

// A session folder that another user owns or may write to, or a link planted at the lock's name, is
// an error the user sees (the probe prints it and ends with 3), never a silent second instance.
TEST_F(SingleInstanceTest, UntrustedFolderOrLockIsRefused) {
    struct Case {
        const char* name;
        bool needs_root;
        void (*spoil)(const std::filesystem::path& dir);
    };
    const Case cases[] = {
        {"folder of mode 0777", false, [](const std::filesystem::path& dir) { ::chmod(dir.c_str(), 0777); }},
        {"folder of another user", true,
         [](const std::filesystem::path& dir) {
             ASSERT_EQ(::chown(dir.c_str(), dorvex::testing::other_uid, dorvex::testing::other_gid), 0);
         }},
        {"link at the lock's name", false,
         [](const std::filesystem::path& dir) {
             // The link's target does not exist, so a start that followed the link would create
             // its lock file at a place someone else chose.
             std::filesystem::create_symlink(dir / "elsewhere", dir / "com.dorvex.probe.lock");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Skips just this case; GTEST_SKIP would leave the test and drop the cases after it.
        if (c.needs_root && !dorvex::testing::running_as_root()) {
            std::printf("skipped \"%s\": changing a folder's owner needs root\n", c.name);
            continue;
        }
        const auto dir = m_dir / "session";
        // Each case begins with a new folder, because the one before may have changed its mode or
        // owner.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        ::chmod(dir.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        // Must come after the chmod to 0700, which would undo the first case.
        c.spoil(dir);
        Probe probe = Probe::start({});
        // Searching backwards from position 0 can match only at the start, so this gives 0 exactly
        // when the line begins with "error ".
        EXPECT_EQ(probe.line().rfind("error ", 0), 0u);
        EXPECT_EQ(probe.finish(), 3);
        EXPECT_FALSE(std::filesystem::exists(dir / "com.dorvex.probe.sock"));
    }
}

// Without a session folder the lock goes under TMPDIR, by the rule the installer uses to wait for
// the program (TMP is not read); a TMPDIR that does not exist means no lock and a message, not an
// abort.
TEST_F(SingleInstanceTest, WithoutASessionFolderTheLockFollowsTmpdirAlone) {
    const char* saved = std::getenv("TMPDIR");
    const std::string saved_tmpdir = saved != nullptr ? saved : "";
    const auto tmpdir = m_dir / "tmpdir";
    const auto tmp = m_dir / "tmp";
    std::filesystem::create_directories(tmpdir);
    std::filesystem::create_directories(tmp);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", tmpdir.c_str(), 1);
    ::setenv("TMP", tmp.c_str(), 1);
    Probe first = Probe::start({});
    EXPECT_EQ(first.line(), "first");
    EXPECT_TRUE(
        std::filesystem::exists(tmpdir / ("dorvex-" + std::to_string(::getuid())) / "com.dorvex.probe.lock"));
    EXPECT_EQ(first.finish(), 0);

    // A relative TMPDIR counts as none: /tmp then, as for the installer, and never TMP.
    ::setenv("TMPDIR", "relative/folder", 1);
    Probe fallback = Probe::start({});
    (void)fallback.line();
    EXPECT_EQ(fallback.finish(), 0);
    EXPECT_FALSE(std::filesystem::exists(tmp / ("dorvex-" + std::to_string(::getuid()))));

    ::setenv("TMPDIR", (m_dir / "nonexistent").c_str(), 1);
    Probe lost = Probe::start({});
    EXPECT_EQ(lost.line().rfind("error ", 0), 0u);
    EXPECT_EQ(lost.finish(), 3);

    ::unsetenv("TMP");
    if (saved != nullptr) {
        ::setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

// Another user holds the lock and listens at the socket's name: a start must not hand its arguments
// and working folder to it, and says so instead of ending quietly.
TEST_F(SingleInstanceTest, ASocketServedByAnotherUserIsRefused) {
    if (!dorvex::testing::running_as_root()) {
        GTEST_SKIP() << "a listener of another user needs root to set up";
    }
    // Carries one byte from the child once it is listening, so the probe is not started too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t squatter = ::fork();
    ASSERT_GE(squatter, 0);
    if (squatter == 0) {
        // Binds and locks as root in our folder, then listens as the other user: the credentials a
        // client sees are those of the listening process.
        const int lock = ::open((m_dir / "com.dorvex.probe.lock").c_str(), O_RDWR | O_CREAT, 0600);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const auto path = (m_dir / "com.dorvex.probe.sock").string();
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // The order matters: locking and binding need root's access to the folder, and the group
        // is changed before the user because a process that has given up root may no longer change
        // its group.
        if (::flock(lock, LOCK_EX) != 0 ||
            ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::setresgid(dorvex::testing::other_gid, dorvex::testing::other_gid, dorvex::testing::other_gid) !=
                0 ||
            ::setresuid(dorvex::testing::other_uid, dorvex::testing::other_uid, dorvex::testing::other_uid) !=
                0 ||
            ::listen(listener, 4) != 0) {
            ::_exit(1);
        }
        (void)!::write(ready[1], "r", 1);
        // Accepts and drains connections so that a start that did send something would not block;
        // the loop ends when the parent kills the process.
        for (;;) {
            const int peer = ::accept(listener, nullptr, nullptr);
            char buffer[256];
            while (peer >= 0 && ::read(peer, buffer, sizeof buffer) > 0) {
            }
            if (peer >= 0) {
                ::close(peer);
            }
        }
    }
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    Probe probe = Probe::start({"--secret-argument"});
    const std::string line = probe.line();
    // The refusal must name its reason, not merely fail.
    EXPECT_NE(line.find("another user"), std::string::npos) << line;
    EXPECT_EQ(probe.finish(), 3);
    ::kill(squatter, SIGKILL);
    ::waitpid(squatter, nullptr, 0);
}

} // namespace
