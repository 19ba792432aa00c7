#include "platform/process_hardening.hpp"
#include "temp_folder.hpp"
#include "win32_test_support.hpp"

#include <gtest/gtest.h>

namespace dorvex::platform {
namespace {

using dorvex::testing::TempFolder;

// A hardened process of the same user can still be waited for and ended, but its memory can be
// neither read nor written nor a thread started in it, and it has dropped the TLS key log setting
// (which its engine processes would otherwise inherit).
TEST(Win32ProcessHardening, OtherProcessesCannotReachItsMemoryAndNoKeyLogIsInherited) {
    TempFolder temp;
    const auto out = temp / "hardened.txt";
    SetEnvironmentVariableW(L"SSLKEYLOGFILE", (temp / "keys.log").c_str());
    testing::Child probe(testing::probe_program(), {L"harden", out.native()});
    SetEnvironmentVariableW(L"SSLKEYLOGFILE", nullptr);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(testing::eventually([&] { return !testing::read_file(out).empty(); }));
    EXPECT_EQ(testing::read_file(out), "hardened key-log=unset\n");

    const DWORD pid = probe.process_id();
    for (const DWORD denied : {DWORD{PROCESS_VM_READ}, DWORD{PROCESS_VM_WRITE | PROCESS_VM_OPERATION},
                               DWORD{PROCESS_CREATE_THREAD}, DWORD{PROCESS_DUP_HANDLE}}) {
        SCOPED_TRACE(denied);
        HANDLE opened = OpenProcess(denied, FALSE, pid);
        EXPECT_EQ(opened, nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        if (opened != nullptr) {
            CloseHandle(opened);
        }
    }
    HANDLE watcher =
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    EXPECT_NE(watcher, nullptr);
    if (watcher != nullptr) {
        CloseHandle(watcher);
    }
}

} // namespace
} // namespace dorvex::platform
