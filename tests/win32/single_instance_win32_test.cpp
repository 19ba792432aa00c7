#include "platform/single_instance.hpp"
#include "temp_folder.hpp"
#include "win32_test_support.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <mutex>

namespace dorvex::platform {
namespace {

using dorvex::testing::TempFolder;

TEST(Win32SingleInstance, ALaterStartHandsOverAndTheFirstIsReleasedAtExit) {
    std::mutex lock;
    std::vector<HandOver> received;
    auto first = SingleInstance::start("com.dorvex.test-instance", {.args = {"first"}, .cwd = "C:\\"},
                                       [&](HandOver h) {
                                           std::lock_guard guard(lock);
                                           received.push_back(std::move(h));
                                       });
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(*first);

    const HandOver later{.args = {"C:\\Program Files\\Dorvex\\Dorvex.exe", "--x", "\xC8\x98tefan \"q\""},
                         .cwd = "D:\\lucru"};
    auto second = SingleInstance::start("com.dorvex.test-instance", later, {});
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_FALSE(*second) << "a later start is told to end";
    ASSERT_TRUE(testing::eventually([&] {
        std::lock_guard guard(lock);
        return received.size() == 1;
    }));
    EXPECT_EQ(received[0].args, later.args);
    EXPECT_EQ(received[0].cwd, later.cwd);

    first->reset();
    auto again = SingleInstance::start("com.dorvex.test-instance", {}, {});
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_TRUE(*again) << "after the first one ended, a start is the first again";
}

TEST(Win32SingleInstance, ASecondProcessHandsOverAndEndsWithZero) {
    TempFolder temp;
    const auto out = temp / "instance.txt";
    testing::Child first(testing::probe_program(), {L"instance", out.native()});
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(testing::eventually([&] { return testing::read_file(out) == "first\n"; }));

    testing::Child second(testing::probe_program(), {L"instance", out.native(), L"--extra", L"\u0218"});
    const auto code = second.wait(std::chrono::seconds(20));
    ASSERT_TRUE(code) << "the second start still runs";
    EXPECT_EQ(*code, 0u);
    ASSERT_TRUE(
        testing::eventually([&] { return testing::read_file(out).find("--extra") != std::string::npos; }));
    const std::string log = testing::read_file(out);
    EXPECT_NE(log.find("instance\t" + out.string() + "\t--extra\t\xC8\x98\t\n"), std::string::npos) << log;
    EXPECT_FALSE(first.wait(std::chrono::milliseconds(0))) << "the first instance keeps running";

    std::ofstream(out.string() + ".stop") << "";
    EXPECT_EQ(first.wait(std::chrono::seconds(20)), std::optional<DWORD>(0));
}

} // namespace
} // namespace dorvex::platform
