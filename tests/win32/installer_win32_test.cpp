#include "platform/installer.hpp"
#include "platform/installer_arguments.hpp"
#include "platform/services.hpp"
#include "temp_folder.hpp"
#include "win32_test_support.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <shellapi.h>

namespace dorvex::platform {
namespace {

using dorvex::testing::TempFolder;

// What CommandLineToArgvW (and so the restarted program) reads back from a command line.
std::vector<std::string> split(const std::string& utf8_line) {
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(
                          CP_UTF8, 0, utf8_line.data(), static_cast<int>(utf8_line.size()), nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8_line.data(), static_cast<int>(utf8_line.size()), wide.data(),
                        static_cast<int>(wide.size()));
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &count);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::wstring_view arg(argv[i]);
        std::string text(
            static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, arg.data(), static_cast<int>(arg.size()),
                                                         nullptr, 0, nullptr, nullptr)),
            '\0');
        WideCharToMultiByte(CP_UTF8, 0, arg.data(), static_cast<int>(arg.size()), text.data(),
                            static_cast<int>(text.size()), nullptr, nullptr);
        out.push_back(text);
    }
    LocalFree(argv);
    return out;
}

TEST(InstallerArguments, EachArgumentComesBackWholeAndNeverAsAnOption) {
    struct Case {
        const char* argument;
        const char* quoted; // nullptr: refused
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"with space", "\"with space\""},
        {"/S", "\"/S\""},
        {"/D=C:\\evil", "\"/D=C:\\evil\""},
        {"C:\\folder\\", "\"C:\\folder\\\\\""},
        {"a\\\\b\\\\", "\"a\\\\b\\\\\\\\\""},
        {"\xC8\x98tefan", "\"\xC8\x98tefan\""},
        {"say \"hi\"", nullptr},
    };
    std::vector<std::string> carried;
    for (const auto& c : cases) {
        const auto quoted = quote_for_installer(c.argument);
        EXPECT_EQ(quoted.ok, c.quoted != nullptr) << c.argument;
        if (c.quoted != nullptr) {
            EXPECT_EQ(quoted.text, c.quoted) << c.argument;
            carried.push_back(c.argument);
        }
    }
    std::vector<std::string> all;
    for (const auto& c : cases) {
        all.push_back(c.argument);
    }
    const std::string parameters = installer_update_parameters(all);
    EXPECT_EQ(parameters.rfind("/P /UPDATE /R /ARGS \"plain\" \"\" ", 0), 0u) << parameters;
    // The restarted program reads exactly the arguments that could be carried.
    auto read_back = split("Dorvex.exe " + parameters);
    ASSERT_GE(read_back.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(read_back.begin() + 5, read_back.end()), carried);
}

TEST(InstallerStart, PackagesAreTheWindowsSetupPrograms) {
    const auto target = update_target();
    EXPECT_EQ(target.target + "-" + target.arch + "-" + target.bundle_type, "windows-x86_64-nsis");
    EXPECT_EQ(installer_extension(), ".exe");
}

TEST(InstallerStart, StartsTheWrittenPackageWithTheUpdateParameters) {
    TempFolder temp;
    const auto record = temp / "command-line.txt";
    ASSERT_TRUE(SetEnvironmentVariableW(L"DORVEX_PROBE_RECORD", record.c_str()));
    const std::string probe = testing::read_file(testing::probe_program());
    ASSERT_FALSE(probe.empty());
    const bytes package(probe.begin(), probe.end());

    auto started = start_installer(package, "dorvex-0.2.0-setup", {"--flag", "C:\\x y\\", "\xC8\x98"});
    SetEnvironmentVariableW(L"DORVEX_PROBE_RECORD", nullptr);
    ASSERT_TRUE(started) << started.error().message;
    ASSERT_TRUE(testing::eventually([&] { return !testing::read_file(record).empty(); }));

    const std::string line = testing::read_file(record);
    const auto args = split(line);
    ASSERT_EQ(args.size(), 8u) << line;
    const std::filesystem::path installer(std::u8string(args[0].begin(), args[0].end()));
    EXPECT_EQ(installer.filename(), "dorvex-0.2.0-setup.exe");
    EXPECT_EQ(installer.parent_path().filename().string().rfind("dorvex-update-", 0), 0u);
    EXPECT_NE(line.find(" /P /UPDATE /R /ARGS \"--flag\" \"C:\\x y\\\\\" \"\xC8\x98\""), std::string::npos)
        << line;
    EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()),
              (std::vector<std::string>{"/P", "/UPDATE", "/R", "/ARGS", "--flag", "C:\\x y\\", "\xC8\x98"}));
    std::error_code ignored;
    std::filesystem::remove_all(installer.parent_path(), ignored);
}

// The installers' folders under the user's temporary folder.
std::vector<std::filesystem::path> installer_folders() {
    wchar_t base[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, base);
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(base)) {
        if (entry.path().filename().string().rfind("dorvex-update-", 0) == 0) {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(InstallerStart, APackageThatCannotStartIsAFailureAndLeavesNothing) {
    const auto before = installer_folders();
    const std::string garbage = "this is not a program";
    auto started = start_installer(bytes(garbage.begin(), garbage.end()), "dorvex-0.2.0-setup", {});
    EXPECT_FALSE(started);
    EXPECT_EQ(installer_folders(), before);
}

TEST(InstallerStart, LeftoverInstallerFoldersGoUnlessInUseOrNotTheUpdatersOwn) {
    wchar_t base[MAX_PATH + 1] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, base), 0u);
    const std::filesystem::path temp(base);
    const auto done = temp / "dorvex-update-0123456789abcdef";
    const auto running = temp / "dorvex-update-fedcba9876543210";
    const auto foreign = temp / "dorvex-update-notours";
    const auto nested = temp / "dorvex-update-00000000000000aa";
    for (const auto& folder : {done, running, foreign, nested}) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "dorvex-0.2.0-setup.exe", std::ios::binary) << "MZ";
    }
    std::filesystem::create_directories(nested / "keep");
    std::ofstream(nested / "keep" / "file", std::ios::binary) << "x";
    // Open as a running program's file is: it cannot be deleted meanwhile.
    HANDLE held = CreateFileW((running / "dorvex-0.2.0-setup.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    remove_leftover_installers();
    EXPECT_FALSE(std::filesystem::exists(done));
    EXPECT_TRUE(std::filesystem::exists(running / "dorvex-0.2.0-setup.exe"));
    EXPECT_TRUE(std::filesystem::exists(foreign / "dorvex-0.2.0-setup.exe"));
    EXPECT_TRUE(std::filesystem::exists(nested / "keep" / "file"));

    CloseHandle(held);
    remove_leftover_installers();
    EXPECT_FALSE(std::filesystem::exists(running));
    std::error_code ignored;
    std::filesystem::remove_all(foreign, ignored);
    std::filesystem::remove_all(nested, ignored);
}

TEST(OwnArguments, AreTheCommandLineAsUtf8) {
    TempFolder temp;
    const auto out = temp / "args.txt";
    testing::Child child(testing::probe_program(),
                         {L"args", out.native(), L"\u0218tefan \u00fc", L"\U0001F600", L""});
    ASSERT_EQ(child.wait(std::chrono::seconds(20)), std::optional<DWORD>(0));
    EXPECT_EQ(testing::read_file(out), "\xC8\x98tefan \xC3\xBC\n\xF0\x9F\x98\x80\n\n");
}

} // namespace
} // namespace dorvex::platform
