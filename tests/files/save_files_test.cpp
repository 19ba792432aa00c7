/*
 * These tests send shell_save_files calls through a test app and check three things together: the
 * answer the page gets, the dialogs that were shown and the files left on disk. Each test queues
 * the paths that the coming dialogs will return, makes the call, and then reads app->save_dialogs
 * and the temporary folder. The queue must be filled before the call, because the answer is
 * already there when the call returns. The job register in the shared context links calls of one
 * window, and one test drives it directly to stand for a job still running.
 */
#include "fault_fs.hpp"
#include "files.hpp"
#include "runtime/testing/test_app.hpp"
#include "shell/app/startup.hpp"
#include "shell/core/context.hpp"
#include "temp_services.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace dorvex::shell {
namespace {

namespace fs = std::filesystem;
using dorvex::testing::read_text;

constexpr const char* server_page = "https://server.example/app";

// Gives each test a shell set up on a test app, with "main" showing the server page and an empty
// folder of its own to save into.
class SaveFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The origin must be in the configuration before assemble and setup read the context,
        // since the calls below come from a page of that server.
        context.config.server_origin_setting = "https://server.example";
        (void)assemble(context, *app); // its failures are the start-up tests' concern
        ASSERT_TRUE(setup(context, *app));
        app->pump();
        app->load("main", server_page);
        // The random suffix keeps test processes that run at the same time out of each other's
        // folders.
        folder = fs::temp_directory_path() / ("dorvex-save-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Calls as the server page in "main"; the argument is passed on as it is, so malformed lists
    // can be sent as well.
    runtime::Answer save(json files) {
        return app->call("main", server_page, "shell_save_files", {{"files", files}});
    }

    // The order of these members matters: the context is built from a view of the services, so
    // they must be constructed before it and destroyed after it. The app, declared later, goes
    // away before both.
    dorvex::testing::NoDataServices services;
    ShellContext context{.services = services.view()};
    std::unique_ptr<runtime::testing::TestApp> app = runtime::testing::make_test_app();
    fs::path folder;
};

TEST_F(SaveFilesTest, EmptyListAnswersAtOnceWithoutDialog) {
    const auto answer = save(json::array());
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, json::array());
    EXPECT_TRUE(app->save_dialogs.empty());
}

TEST_F(SaveFilesTest, OneDialogPerFileAndCancelledOnesAreSkipped) {
    // Answers are used up in order, one per dialog; nullopt stands for a dialog the user
    // cancelled.
    app->answer_next_save_dialog(folder / "first.pdf");
    app->answer_next_save_dialog(std::nullopt);
    app->answer_next_save_dialog(folder / "third");
    const auto answer = save(json::parse(R"([{"name":"report.PDF","data":"QUJD"},
                                             ["notes","QQ=="],
                                             {"name":"empty","data":""}])"));
    ASSERT_TRUE(answer.ok) << answer.value;
    // The answer holds the names chosen in the dialogs, not those the page suggested, and the
    // cancelled file leaves no gap or null in it.
    EXPECT_EQ(answer.value, json::array({"first.pdf", "third"}));

    ASSERT_EQ(app->save_dialogs.size(), 3U);
    EXPECT_EQ(app->save_dialogs[0].label, "main");
    EXPECT_EQ(app->save_dialogs[0].options.suggested_name, "report.PDF");
    EXPECT_EQ(app->save_dialogs[0].options.default_extension, "pdf");
    EXPECT_EQ(app->save_dialogs[1].options.suggested_name, "notes");

    EXPECT_EQ(read_text(folder / "first.pdf"), "ABC");
    // Empty content is still a file to save: it gets its dialog and leaves a file of zero bytes.
    EXPECT_TRUE(fs::exists(folder / "third"));
    EXPECT_EQ(fs::file_size(folder / "third"), 0U);
}

TEST_F(SaveFilesTest, ReplacesTheWholeContentOfAnExistingFile) {
    std::ofstream(folder / "plan.txt") << "a much longer earlier content";
    app->answer_next_save_dialog(folder / "plan.txt");
    // "QUI=" gives two bytes, far fewer than the file held, so a write that did not replace
    // everything would leave the old tail behind "AB".
    const auto answer = save(json::array({{{"name", "plan.txt"}, {"data", "QUI="}}}));
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(read_text(folder / "plan.txt"), "AB");
}

// Faults stop the job: files saved before stay, later ones are not offered, and the page hears
// "shell.save_failed" instead of a partial list.
TEST_F(SaveFilesTest, FaultsStopTheJobAndKeepEarlierFiles) {
    const json failed{{"code", "shell.save_failed"}, {"params", json::object()}};
    // The dialogs field is the number that should have been shown when the job stops. It is 1
    // where the second item's content is already bad before its dialog, and 2 where the fault
    // comes up only when writing to the chosen path.
    struct Case {
        const char* what;
        std::optional<fs::path> second_choice;
        const char* second_data;
        std::size_t dialogs;
    };
    const Case cases[] = {
        {"content without padding", fs::path(), "QQ", 1},
        {"a folder that vanished", folder / "gone" / "b.txt", "QQ==", 2},
        {"a full disk", fs::path("/dev/full"), "QUJD", 2},
    };
    for (const auto& c : cases) {
        app->save_dialogs.clear();
        // Without this, the file left by the previous case would satisfy the check on "a.txt"
        // below even if this job had saved nothing.
        fs::remove(folder / "a.txt");
        app->answer_next_save_dialog(folder / "a.txt");
        // Only the dialogs that should show are answered: a third one would be cancelled and counted.
        if (c.dialogs == 2) {
            app->answer_next_save_dialog(c.second_choice);
        }
        const auto answer =
            save(json::array({json::array({"a.txt", "QQ=="}), json::array({"b.txt", c.second_data}),
                              json::array({"c.txt", "QQ=="})}));
        EXPECT_FALSE(answer.ok) << c.what;
        EXPECT_EQ(answer.value, failed) << c.what;
        EXPECT_EQ(app->save_dialogs.size(), c.dialogs) << c.what;
        // "QQ==" decodes to "A": the first file was written before the fault and is not rolled
        // back.
        EXPECT_EQ(read_text(folder / "a.txt"), "A") << c.what;
        EXPECT_FALSE(fs::exists(folder / "c.txt")) << c.what;
    }
}

TEST_F(SaveFilesTest, MalformedListIsRefusedBeforeAnyDialog) {
    // The first list starts with a valid item, so a check made item by item would show a dialog
    // for it before reaching the bad one. The list has to be checked as a whole first.
    for (const char* files : {R"([{"name":"a.txt","data":"QQ=="},{"name":"b.txt"}])", R"([["a.txt"]])",
                              R"("a.txt")", R"([{"name":"a.txt","data":5}])"}) {
        const auto answer = save(json::parse(files));
        EXPECT_FALSE(answer.ok) << files;
        // The kind of value tells the two failures apart: a rejected argument is a plain string,
        // while a failed save is an object with a code and params.
        EXPECT_TRUE(answer.value.is_string()) << files; // the bridge's own argument rejection
    }
    EXPECT_TRUE(app->save_dialogs.empty());
}

TEST_F(SaveFilesTest, TheElementLibraryPageOwnsItsDialogs) {
    ASSERT_TRUE(app->open_window("main", {.url = "https://server.example/elements"}));
    app->answer_next_save_dialog(folder / "preset.json");
    const auto answer = app->call("elements", server_page, "shell_save_files",
                                  {{"files", json::array({json::array({"preset.json", "e30="})})}});
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, json::array({"preset.json"}));
    ASSERT_EQ(app->save_dialogs.size(), 1U);
    // The label comes from the calling window, although the page address passed in the call is the
    // same one that "main" uses.
    EXPECT_EQ(app->save_dialogs[0].label, "elements");
}

// While a window's save job runs, a second call from that window is refused without a dialog; the
// other window is not held up, and once the job ends the window saves again.
TEST_F(SaveFilesTest, OneJobPerWindowAtATime) {
    const json failed{{"code", "shell.save_failed"}, {"params", json::object()}};
    const json files = json::array({json::array({"a.txt", "QQ=="})});
    // Registers the job by hand, because a call made through the test app returns only once its
    // own job is over.
    ASSERT_TRUE(context.save_jobs.begin("main")); // a job of "main" whose dialog is open
    const auto refused = save(files);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, failed);
    EXPECT_TRUE(app->save_dialogs.empty());

    ASSERT_TRUE(app->open_window("main", {.url = "https://server.example/elements"}));
    app->answer_next_save_dialog(folder / "elements.txt");
    EXPECT_TRUE(app->call("elements", server_page, "shell_save_files", {{"files", files}}).ok);

    // Ends the job registered by hand above; until then "main" stays refused, even though the job
    // of "elements" has come and gone.
    context.save_jobs.end("main");
    app->answer_next_save_dialog(folder / "a.txt");
    const auto saved = save(files);
    ASSERT_TRUE(saved.ok) << saved.value;
    EXPECT_EQ(read_text(folder / "a.txt"), "A");
    // The finished job let go of the window too.
    EXPECT_TRUE(context.save_jobs.begin("main"));
}

// Saving over an earlier file on a full file system leaves that file whole (a truncating write
// would have emptied it).
TEST_F(SaveFilesTest, AFullDiskLeavesTheEarlierFileWhole) {
    testing::SmallFileSystem fs(64);
    if (!fs.mounted()) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    const auto target = fs.root() / "plan.txt";
    std::ofstream(target) << std::string(5000, 'e');
    // The earlier file has to be written first, while there is still room; filling comes
    // afterwards so that only the new save runs out of space.
    fs.fill();
    app->answer_next_save_dialog(target);
    // 40000 is a multiple of four, so this is valid content without padding and decodes to 30000
    // bytes. The failure therefore comes from the disk and not from the decoder.
    const auto answer = save(json::array({json::array({"plan.txt", std::string(40000, 'Q')})}));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(read_text(target), std::string(5000, 'e'));
}

} // namespace
} // namespace dorvex::shell
