// The whole update path for real: the task checks a loopback HTTPS server, downloads and verifies
// a package, and starts it as the installer. The package is a small script that records the
// arguments it was started with.

#include "platform/installer.hpp"

#include "fake_services.hpp"
#include "runtime/testing/test_app.hpp"
#include "shell/commands/update_commands.hpp"
#include "shell/core/context.hpp"
#include "test_signer.hpp"
#include "tls_loopback_server.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace dorvex::shell {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using dorvex::testing::read_text;

// An empty line yields an empty string, which is how an empty argument shows up in the record, and
// the final newline adds no extra entry: "a\n\nb\n" gives three lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Waits for a file that another process writes.
bool wait_for_file(const fs::path& path, std::chrono::seconds limit = 10s) {
    // Measured on the steady clock, so a change of the system time cannot shorten or stretch the
    // wait. Running out of time is reported as false, for the caller to assert on.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (fs::exists(path)) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// A script that writes where it was started from, its folder's mode and its arguments (one a line)
// and then removes its own folder, as an installer cleans up after itself. Its check passes.
std::string recording_script(const fs::path& record) {
    return "#!/bin/sh\n"
           "[ \"$1\" = --check ] && exit 0\n"
           "dir=$(dirname \"$0\")\n"
           "{ echo \"$0\"; stat -c %a \"$dir\"; for a in \"$@\"; do echo \"$a\"; done; } > '" +
           record.string() + ".tmp'\n" + "mv '" + record.string() + ".tmp' '" + record.string() +
           "'\n"
           "rm -rf \"$dir\"\n";
}

TEST(InstallerStart, StartsThePackageWithTheUpdateParametersAndEachArgumentApart) {
    testing::DataFolder scratch;
    const auto record = scratch.folder() / "record";
    const auto script = recording_script(record);
    const std::vector<std::string> forwarded = {"--open", "two words", "", "quote'\"", "--args"};
    const auto started = platform::start_installer(
        std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()), "dorvex-0.2.0-setup",
        forwarded);
    ASSERT_TRUE(started.has_value()) << started.error().message;
    ASSERT_TRUE(wait_for_file(record));
    const auto lines = lines_of(read_text(record));
    ASSERT_EQ(lines.size(), 2 + 4 + forwarded.size());
    EXPECT_TRUE(lines[0].ends_with("/dorvex-0.2.0-setup.run")) << lines[0];
    EXPECT_EQ(lines[1], "700");
    const std::vector<std::string> args(lines.begin() + 2, lines.end());
    std::vector<std::string> expected = {"--passive", "--update", "--restart", "--args"};
    expected.insert(expected.end(), forwarded.begin(), forwarded.end());
    EXPECT_EQ(args, expected);
}

// The check runs, and is waited for, before the start: a failed one starts nothing and leaves no
// package behind.
TEST(InstallerStart, AFailedCheckStartsNothing) {
    testing::DataFolder scratch;
    const auto record = scratch.folder() / "record";
    const auto checked = scratch.folder() / "checked";
    const std::string script = "#!/bin/sh\n"
                               "if [ \"$1\" = --check ]; then echo \"$0\" > '" +
                               checked.string() + "'; exit 1; fi\n" + "echo started > '" + record.string() +
                               "'\n";
    const auto started = platform::start_installer(
        std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()), "dorvex-0.2.0-setup",
        {});
    EXPECT_FALSE(started.has_value());
    const auto lines = lines_of(read_text(checked));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(fs::exists(fs::path(lines[0]).parent_path())) << lines[0];
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(fs::exists(record));
}

TEST(InstallerStart, ReportsAPackageTheSystemCannotRun) {
    // The literal is in two parts because the E would otherwise be read as another digit of the
    // hex escape. The bytes begin like an ELF program but have no valid header behind them.
    const std::string not_a_program = "\x7f"
                                      "ELF but not really";
    const auto started = platform::start_installer(
        std::span(reinterpret_cast<const std::uint8_t*>(not_a_program.data()), not_a_program.size()),
        "broken", {});
    EXPECT_FALSE(started.has_value());
    EXPECT_FALSE(platform::start_installer({}, "../escape", {}).has_value());
}

class UpdateEndToEndTest : public ::testing::Test {
protected:
    void serve(const std::string& package) {
        const auto signature = signer.sign(package, SignatureForm::prehashed, "timestamp:1\tversion:0.2.0");
        server.routes().Get("/download/latest.json",
                            [this, signature](const httplib::Request&, httplib::Response& r) {
                                const json manifest = {{"version", "v0.2.0"},
                                                       {"platforms",
                                                        {{"linux-x86_64-run",
                                                          {{"url", server.origin() + "/download/package.run"},
                                                           {"signature", testing::base64(signature)}}}}}};
                                r.set_content(manifest.dump(), "application/json");
                            });
        server.routes().Get("/download/package.run",
                            [package](const httplib::Request&, httplib::Response& r) {
                                r.set_content(package, "application/octet-stream");
                            });
        server.start();
        context.config = {.version = "0.1.5",
                          .updater_pubkey = signer.public_key_base64(),
                          .settings_document =
                              json{{"plugins",
                                    {{"updater",
                                      {{"endpoints", {server.origin() + "/download/latest.json"}},
                                       {"pubkey", signer.public_key_base64()}}}}}}
                                  .dump(),
                          .trusted_certificates = server.certificate_pem()};
        // The extra certificate counts for the server's host, as the program sets it at start.
        context.server_origin = server.origin();
    }

    // The task ends in one of two ways: the installer was started and the app got an exit code, or
    // the task gave up and the phase is back at none. This relies on start_update_task having left
    // none before the first check, or the wait would end at once.
    bool finished() {
        const auto phase = context.update_gate.snapshot().phase;
        return app->exit_code.has_value() || phase == UpdatePhase::none;
    }

    testing::TestSigner signer;
    testing::DataFolder files;
    testing::SetClock clock;
    ShellContext context{.services = testing::update_services(files, clock)};
    // The app's workers run the update task, which uses the context: they go first.
    std::unique_ptr<runtime::testing::TestApp> app = runtime::testing::make_test_app();
    // Declared last and so destroyed first: its thread is joined while the rest of the fixture
    // still exists.
    dorvex::testing::TlsLoopbackServer server;
};

TEST_F(UpdateEndToEndTest, InstallsTheUpdateAndEnds) {
    const auto record = files.folder() / "installer-record";
    serve(recording_script(record));
    start_update_task(context, *app);
    ASSERT_TRUE(app->pump_until([this] { return finished(); }, 20s));
    EXPECT_EQ(app->exit_code, 0);
    const auto state = context.update_gate.snapshot();
    EXPECT_EQ(state.phase, UpdatePhase::installing);
    EXPECT_EQ(state.version, "0.2.0");
    EXPECT_EQ(state.percent, 100);
    // A sign-in that comes now is refused: the program is about to be replaced.
    EXPECT_FALSE(context.update_gate.try_sign_in());

    ASSERT_TRUE(wait_for_file(record));
    const auto lines = lines_of(read_text(record));
    std::vector<std::string> expected = {"--passive", "--update", "--restart", "--args"};
    const auto own = platform::own_arguments();
    expected.insert(expected.end(), own.begin(), own.end());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);
    // The version handed over is on record, in case the installer fails after this process ends.
    EXPECT_EQ(files.read("update-declined.json"), R"({"version":"0.2.0","at":1800000000})");
}

TEST_F(UpdateEndToEndTest, AnInstallerThatCannotStartIsDeclinedForADay) {
    // The signature matches, so the package gets through verification and fails only when it is
    // started.
    serve("this package is signed but is no program");
    start_update_task(context, *app);
    ASSERT_TRUE(app->pump_until([this] { return finished(); }, 20s));
    EXPECT_FALSE(app->exit_code.has_value());
    // The gate is back to its empty state, with no version or percentage left over from the
    // download.
    EXPECT_EQ(context.update_gate.snapshot(), (UpdateSnapshot{UpdatePhase::none, {}, {}, false}));
    // The time is the one SetClock starts with. The file is compared as text, so the order of the
    // keys and the spacing count as well.
    EXPECT_EQ(files.read("update-declined.json"), R"({"version":"0.2.0","at":1800000000})");
    // The user can still sign in.
    EXPECT_TRUE(context.update_gate.try_sign_in());
}

} // namespace
} // namespace dorvex::shell
