#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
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
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        std::vector<std::string> args{INSTANCE_PROBE};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        Probe probe;
        EXPECT_EQ(posix_spawn(&probe.pid, INSTANCE_PROBE, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_child[0]);
        ::close(from_child[1]);
        probe.in = to_child[1];
        probe.out = ::fdopen(from_child[0], "r");
        return probe;
    }

    std::string line() {
        char buffer[1024];
        if (std::fgets(buffer, sizeof(buffer), out) == nullptr)
            return {};
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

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
        ::setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

TEST_F(SingleInstanceTest, ASecondStartHandsOverAndEndsWithZero) {
    Probe first = Probe::start({});
    ASSERT_EQ(first.line(), "first");

    Probe second = Probe::start({"--ignored", "two words"});
    EXPECT_EQ(second.finish(), 0);
    EXPECT_EQ(first.line(),
              std::string("handover cwd=/probe-cwd [") + INSTANCE_PROBE + "] [--ignored] [two words]");

    // Once the first has ended, the next start is a first instance again.
    EXPECT_EQ(first.finish(), 0);
    Probe third = Probe::start({});
    EXPECT_EQ(third.line(), "first");
    EXPECT_EQ(third.finish(), 0);
}

TEST_F(SingleInstanceTest, ARestartThatLetsGoOfTheLockFirstStartsAFirstInstance) {
    const auto report = m_dir / "report";
    Probe restarting = Probe::start({"--restart", report.string()});
    EXPECT_EQ(restarting.finish(), 0);
    std::string seen;
    for (int i = 0; i < 500 && seen.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(report);
        std::getline(in, seen);
    }
    EXPECT_EQ(seen, "first");
}

TEST_F(SingleInstanceTest, InstancesOfAnotherSessionDoNotSeeEachOther) {
    Probe first = Probe::start({});
    ASSERT_EQ(first.line(), "first");
    const auto other = m_dir / "other-session";
    std::filesystem::create_directories(other);
    ::setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
    Probe elsewhere = Probe::start({});
    EXPECT_EQ(elsewhere.line(), "first");
    EXPECT_EQ(elsewhere.finish(), 0);
    EXPECT_EQ(first.finish(), 0);
}

} // namespace
