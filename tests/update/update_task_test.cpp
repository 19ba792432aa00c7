#include "shell/commands/update_task.hpp"

#include "fake_services.hpp"
#include "runtime/testing/test_app.hpp"
#include "shell/core/context.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace dorvex::shell {
namespace {

using P = UpdatePhase;

// An updater whose every answer the test chooses, and which records what the task asked of it.
class ScriptedSource final : public UpdateSource {
public:
    result<std::optional<AvailableUpdate>> check() override { return on_check(); }
    result<std::vector<std::uint8_t>> download(const AvailableUpdate& update,
                                               const DownloadProgress& progress) override {
        // Counted before the answer is made, so a download that fails counts too.
        ++downloads;
        return on_download(update, progress);
    }
    result<InstallOutcome> install(const AvailableUpdate&, std::span<const std::uint8_t> package) override {
        // The span does not own the package, so the bytes are copied for the test to look at after
        // the task has dropped them.
        installed_bytes = std::vector<std::uint8_t>(package.begin(), package.end());
        ++installs;
        return on_install();
    }

    // The default answers describe a run in which everything works. A script replaces just the
    // answer its test is about.
    std::function<result<std::optional<AvailableUpdate>>()> on_check = [] {
        return std::optional<AvailableUpdate>(AvailableUpdate{"0.2.0", "https://h/p", "sig"});
    };
    // The two reports are amounts received since the last one and not running totals: 40 and 60
    // add up to the 100 bytes returned, and the task ends at 100 percent.
    std::function<result<std::vector<std::uint8_t>>(const AvailableUpdate&, const DownloadProgress&)>
        on_download = [](const AvailableUpdate&, const DownloadProgress& progress) {
            progress(40, 100);
            progress(60, 100);
            return std::vector<std::uint8_t>(100, 7);
        };
    // The outcome decides how the program ends: a started installer makes it exit with code 0,
    // while a finished install makes it restart.
    std::function<result<InstallOutcome>()> on_install = [] { return InstallOutcome::installer_started; };
    int downloads = 0;
    int installs = 0;
    std::vector<std::uint8_t> installed_bytes;
};

// Hands the task an updater that the test keeps.
class Borrowed final : public UpdateSource {
public:
    // Keeps a reference, so the source must outlive this object. Destroying the wrapper leaves the
    // source untouched.
    explicit Borrowed(UpdateSource& source) : m_source(source) {}
    result<std::optional<AvailableUpdate>> check() override { return m_source.check(); }
    result<std::vector<std::uint8_t>> download(const AvailableUpdate& update,
                                               const DownloadProgress& progress) override {
        return m_source.download(update, progress);
    }
    result<InstallOutcome> install(const AvailableUpdate& update,
                                   std::span<const std::uint8_t> package) override {
        return m_source.install(update, package);
    }

private:
    UpdateSource& m_source;
};

class UpdateTaskTest : public ::testing::Test {
protected:
    // The members are initialized before this body runs, so the files and the clock exist when the
    // services are built from them.
    UpdateTaskTest() { fresh_start(); }

    // A new start of the program: a fresh gate, the same data folder.
    void fresh_start() {
        context.reset(new ShellContext{.services = testing::update_services(files, clock)});
        context->config.version = context_version;
    }

    // One run of the program's update task. The task owns and drops its updater; the test keeps
    // the scripted one alive to read back what was asked of it.
    UpdateSnapshot run(std::function<void(ScriptedSource&)> script = {}) {
        fresh_start();
        // Replaces the updater of the previous run, which is destroyed here. A pointer taken from
        // last before this call is no longer valid.
        scripted = std::make_unique<ScriptedSource>();
        last = scripted.get();
        if (script) {
            // The script must run before the task starts, because the task asks for its answers
            // during the call below.
            script(*scripted);
        }
        run_update_task(*context, *app, std::unique_ptr<UpdateSource>(std::make_unique<Borrowed>(*scripted)));
        app->pump();
        return context->update_gate.snapshot();
    }

    std::unique_ptr<runtime::testing::TestApp> app = runtime::testing::make_test_app();
    testing::DataFolder files;
    testing::SetClock clock;
    std::unique_ptr<ShellContext> context;
    std::string context_version = "0.1.5";
    std::unique_ptr<ScriptedSource> scripted;
    ScriptedSource* last = nullptr;
};

// The version handed to the installer is on record before the installer starts: if it fails once
// this process has ended, the next start holds that version back instead of handing it over again.
TEST_F(UpdateTaskTest, InstallsAVerifiedUpdateAndEndsTheProgram) {
    clock.set_unix(1'800'000'000);
    std::string record_at_start;
    const auto end = run([&](ScriptedSource& s) {
        s.on_install = [&] {
            record_at_start = files.read("update-declined.json");
            return InstallOutcome::installer_started;
        };
    });
    EXPECT_EQ(end, (UpdateSnapshot{P::installing, "0.2.0", 100, false}));
    EXPECT_EQ(last->installed_bytes, std::vector<std::uint8_t>(100, 7));
    EXPECT_EQ(app->exit_code, 0);
    EXPECT_EQ(app->restarts, 0);
    EXPECT_EQ(record_at_start, R"({"version":"0.2.0","at":1800000000})");

    // The installer failed after this process ended and the old version runs again: it does not
    // download 0.2.0 again within the day.
    clock.set_unix(1'800'000'060);
    EXPECT_EQ(run().phase, P::none);
    EXPECT_EQ(last->downloads, 0);

    // The new version runs: the record of its own hand-over goes.
    context_version = "0.2.0";
    run([](ScriptedSource& s) { s.on_check = [] { return std::optional<AvailableUpdate>(); }; });
    EXPECT_EQ(files.read("update-declined.json"), "");
    EXPECT_FALSE(std::filesystem::exists(files.folder() / "update-declined.json"));
}

// A version that cannot be put on record is not handed over: nothing would stop the next start
// from handing it over again.
TEST_F(UpdateTaskTest, WithoutARecordThereIsNoHandOver) {
    files.store.store_works = false;
    EXPECT_EQ(run(), (UpdateSnapshot{P::none, {}, {}, false}));
    EXPECT_EQ(last->installs, 0);
    EXPECT_FALSE(app->exit_code.has_value());
}

TEST_F(UpdateTaskTest, RestartsAfterAnInstallThatReturns) {
    run([](ScriptedSource& s) { s.on_install = [] { return InstallOutcome::installed; }; });
    EXPECT_EQ(app->restarts, 1);
    // A restart takes the place of an exit, so no exit code may be set.
    EXPECT_FALSE(app->exit_code.has_value());
}

TEST_F(UpdateTaskTest, EndsInNoneWithoutAnUpdateOrOnAnyFailure) {
    const std::pair<const char*, std::function<void(ScriptedSource&)>> cases[] = {
        {"no update",
         [](ScriptedSource& s) { s.on_check = [] { return std::optional<AvailableUpdate>(); }; }},
        {"check fails",
         [](ScriptedSource& s) {
             s.on_check = []() -> result<std::optional<AvailableUpdate>> {
                 return fail(errc::network, "down");
             };
         }},
        {"download or signature fails",
         [](ScriptedSource& s) {
             s.on_download = [](const AvailableUpdate&,
                                const DownloadProgress& progress) -> result<std::vector<std::uint8_t>> {
                 progress(10, 100);
                 return fail(errc::crypto, "bad signature");
             };
         }},
    };
    for (const auto& [what, script] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(run(script), (UpdateSnapshot{P::none, {}, {}, false}));
        EXPECT_EQ(last->installs, 0);
    }
    // An updater that could not be built.
    fresh_start();
    run_update_task(*context, *app, fail(errc::refused, "http endpoint"));
    EXPECT_EQ(context->update_gate.snapshot().phase, P::none);
    EXPECT_EQ(files.store.stores, 0);
    EXPECT_FALSE(app->exit_code.has_value());
}

TEST_F(UpdateTaskTest, ASignInBeforeTheInstallDropsTheUpdate) {
    // Signed in while the check ran: nothing is downloaded.
    auto end = run([this](ScriptedSource& s) {
        s.on_check = [this] {
            EXPECT_TRUE(context->update_gate.try_sign_in());
            context->update_gate.finish_sign_in(true);
            return std::optional<AvailableUpdate>(AvailableUpdate{"0.2.0", "https://h/p", "sig"});
        };
    });
    EXPECT_EQ(end, (UpdateSnapshot{P::none, {}, {}, true}));
    EXPECT_EQ(last->downloads, 0);

    // Signed in during the download: the package is discarded.
    end = run([this](ScriptedSource& s) {
        s.on_download = [this](const AvailableUpdate&, const DownloadProgress& progress) {
            progress(50, 100);
            EXPECT_TRUE(context->update_gate.try_sign_in());
            context->update_gate.finish_sign_in(true);
            return std::vector<std::uint8_t>(100, 7);
        };
    });
    EXPECT_EQ(end, (UpdateSnapshot{P::none, {}, {}, true}));
    EXPECT_EQ(last->installs, 0);
    EXPECT_FALSE(app->exit_code.has_value());
}

// A sign-in let through during the download has not entered the server until its page commits: the
// install waits for its navigation, and goes ahead when the hand-over was lost.
TEST_F(UpdateTaskTest, AnInstallWaitsForASignInOnItsWayAndFollowsItsOutcome) {
    for (const bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "committed" : "lost");
        std::filesystem::remove(files.folder() / "update-declined.json");
        std::thread navigation;
        const auto end = run([&](ScriptedSource& s) {
            s.on_download = [&](const AvailableUpdate&, const DownloadProgress& progress) {
                progress(100, 100);
                EXPECT_TRUE(context->update_gate.try_sign_in());
                navigation = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    context->update_gate.finish_sign_in(committed);
                });
                return std::vector<std::uint8_t>(100, 7);
            };
        });
        ASSERT_TRUE(navigation.joinable());
        navigation.join();
        EXPECT_EQ(last->installs, committed ? 0 : 1);
        EXPECT_EQ(end.phase, committed ? P::none : P::installing);
    }
}

TEST_F(UpdateTaskTest, PublishesProgressOnlyWithAKnownLength) {
    std::vector<UpdateSnapshot> seen;
    run([&](ScriptedSource& s) {
        // Takes three snapshots: before any report, after one without a total and after one with a
        // total of zero. Neither report allows a percentage, so the value must remain the 0 set at
        // the start of the download.
        s.on_download = [&](const AvailableUpdate&, const DownloadProgress& progress) {
            seen.push_back(context->update_gate.snapshot());
            progress(10, std::nullopt);
            seen.push_back(context->update_gate.snapshot());
            progress(10, 0);
            seen.push_back(context->update_gate.snapshot());
            return std::vector<std::uint8_t>(20, 1);
        };
    });
    for (const auto& s : seen) {
        EXPECT_EQ(s, (UpdateSnapshot{P::downloading, "0.2.0", 0, false}));
    }
}

TEST_F(UpdateTaskTest, AFailedInstallerStartIsRememberedForADay) {
    const auto refuse = [](ScriptedSource& s) {
        s.on_install = []() -> result<InstallOutcome> {
            return fail(errc::io, "cannot start the installer");
        };
    };
    clock.set_unix(1'800'000'000);
    EXPECT_EQ(run(refuse), (UpdateSnapshot{P::none, {}, {}, false}));
    // The record carries the version and the time of the clock set above, and its text is what
    // later runs read to decide about the same version.
    EXPECT_EQ(files.read("update-declined.json"), R"({"version":"0.2.0","at":1800000000})");
    EXPECT_FALSE(app->exit_code.has_value());
    // A failed start of the installer must not lock the user out: the gate is back at none and
    // admits the sign-in.
    EXPECT_TRUE(context->update_gate.try_sign_in());

    // The version is copied into both lambdas, because the parameter is gone by the time they run.
    // The install fails in these runs too, so they all end in the none phase and the program goes
    // on.
    const auto offering = [](std::string version) {
        return [version](ScriptedSource& s) {
            s.on_check = [version] {
                return std::optional<AvailableUpdate>(AvailableUpdate{version, "https://h/p", "s"});
            };
            s.on_install = []() -> result<InstallOutcome> { return fail(errc::io, "refused"); };
        };
    };
    struct Case {
        const char* what;
        std::int64_t now;
        std::string version;
        bool downloads;
    };
    const Case cases[] = {
        {"same version within the day", 1'800'000'000 + 86'399, "0.2.0", false},
        {"another version", 1'800'000'100, "0.2.1", true},
        {"a day later", 1'800'000'000 + 86'400, "0.2.0", true},
        {"clock set back", 1'799'999'999, "0.2.0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for every case, since a case that gets as far as the failing install leaves
        // its own record behind.
        files.write("update-declined.json", R"({"version":"0.2.0","at":1800000000})");
        clock.set_unix(c.now);
        run(offering(c.version));
        // The task still checks for updates when a version is held back, so the number of
        // downloads is what shows whether the record was respected.
        EXPECT_EQ(last->downloads, c.downloads ? 1 : 0);
        EXPECT_EQ(context->update_gate.snapshot().phase, P::none);
    }
    // A record that cannot be read counts as none.
    for (const char* bad : {R"({"version":"0.2.0","at":-1})", R"({"version":"0.2.0","at":"1800000000"})",
                            R"({"version":"0.2.0"})"}) {
        SCOPED_TRACE(bad);
        files.write("update-declined.json", bad);
        // One second after the time in the record, with the same version on offer: a readable
        // record would prevent the download, so a count of 1 shows that it was ignored.
        clock.set_unix(1'800'000'001);
        run(offering("0.2.0"));
        EXPECT_EQ(last->downloads, 1);
    }
}

TEST_F(UpdateTaskTest, WithoutADataFolderNothingIsRememberedAndNothingBreaks) {
    files.store.has_folder = false;
    run([](ScriptedSource& s) {
        s.on_install = []() -> result<InstallOutcome> { return fail(errc::io, "refused"); };
    });
    EXPECT_EQ(context->update_gate.snapshot().phase, P::none);
    EXPECT_EQ(files.store.stores, 0);
}

} // namespace
} // namespace dorvex::shell
