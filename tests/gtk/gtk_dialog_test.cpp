// The native dialogs, answered the way a person would: by keys sent with xdotool from another thread
// while the window thread keeps running.

#include "gtk_test_support.hpp"
#include "key_presses.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace dorvex::runtime::gtk::testing {
namespace {
namespace fs = std::filesystem;

using dorvex::testing::press_keys;

class GtkDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v xdotool >/dev/null") != 0) {
            GTEST_SKIP() << "xdotool is not installed";
        }
        app = make_app();
        ASSERT_NE(app, nullptr);
        const auto owner_page = [](std::string_view) -> std::optional<Asset> {
            return Asset{"<p>owner</p>", "text/html"};
        };
        app->set_assets(owner_page);
        ASSERT_TRUE(
            app->create_window({.label = "main", .url = "dorvex://localhost/x.html", .title = "Owner"}));
        ASSERT_TRUE(wait_for_page(*app, "main", "dorvex://localhost/x.html"));
    }
    std::unique_ptr<GtkApp> app;
};

TEST_F(GtkDialogs, YesNoQuestionDefaultsToNoAndKeepsTheLoopRunning) {
    std::vector<YesNoAnswer> answers;
    auto ask = [&] {
        app->ask_yes_no("main", {"Dorvex", "Close anyway?"}, [&](YesNoAnswer a) { answers.push_back(a); });
    };

    ask();
    auto keys = press_keys("Dorvex", {"key Return"});
    // The loop keeps serving other work while the question is open.
    bool posted_ran = false;
    app->executor().post([&] { posted_ran = true; });
    ASSERT_TRUE(pump_until([&] { return answers.size() == 1; }, 20s));
    EXPECT_EQ(keys.get(), 0);
    EXPECT_TRUE(posted_ran);
    EXPECT_EQ(answers[0], YesNoAnswer::no);

    ask();
    keys = press_keys("Dorvex", {"key alt+y"});
    ASSERT_TRUE(pump_until([&] { return answers.size() == 2; }, 20s));
    EXPECT_EQ(keys.get(), 0);
    EXPECT_EQ(answers[1], YesNoAnswer::yes);
}

TEST_F(GtkDialogs, SaveDialogAppendsTheDefaultExtensionAndConfirmsReplacing) {
    const fs::path folder = fs::temp_directory_path() / ("dorvex-save-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "existing.pdf") << "old";
    // The chooser opens in the working folder; names are typed without a folder, since a leading
    // "/" typed into the name field opens the location bar and can lose characters.
    const auto previous = fs::current_path();
    fs::current_path(folder);
    const SaveDialogOptions options{"report.pdf",
                                    {{"PDF (*.pdf)", {"*.pdf"}}},
                                    "pdf",
                                    "Save As",
                                    {"Confirm Save As", "Replace \"{{name}}\"?"}};

    auto save = [&] {
        return std::async(std::launch::async, [&] { return app->save_dialog("main", options); });
    };
    auto wait = [&](std::future<result<SaveDialogResult>>& chosen) {
        const bool answered =
            pump_until([&] { return chosen.wait_for(0s) == std::future_status::ready; }, 30s);
        // The next chooser has the same title: keys must not go to this one while it closes.
        pump_until(
            [] {
                return std::system("xdotool search --onlyvisible --name '^Save As$' >/dev/null 2>&1") != 0;
            },
            10s);
        return answered;
    };

    // A name typed without an extension gets the default one.
    auto chosen = save();
    auto keys = press_keys("Save As", {"key ctrl+a", "type summary", "key Return"});
    ASSERT_TRUE(wait(chosen));
    auto path = chosen.get();
    ASSERT_TRUE(path && *path) << (path ? "cancelled" : path.error().message);
    EXPECT_EQ(**path, folder / "summary.pdf");
    EXPECT_EQ(keys.get(), 0);

    // The name with the added extension exists: replacing it is confirmed first.
    chosen = save();
    keys = press_keys("Save As", {"key ctrl+a", "type existing", "key Return"});
    auto confirm = press_keys("Confirm Save As", {"key alt+y"});
    ASSERT_TRUE(wait(chosen));
    path = chosen.get();
    ASSERT_TRUE(path && *path);
    EXPECT_EQ(**path, folder / "existing.pdf");
    EXPECT_EQ(confirm.get(), 0);

    // Escape cancels.
    chosen = save();
    keys = press_keys("Save As", {"key Escape"});
    ASSERT_TRUE(wait(chosen));
    path = chosen.get();
    ASSERT_TRUE(path);
    EXPECT_FALSE(*path);
    fs::current_path(previous);
    fs::remove_all(folder);
}

// The save dialog's filters as GTK applies them: "*.*" shows every file (names without a dot
// included) and an extension matches in any letter case.
TEST(GtkFileFilters, ShowEveryFileOrTheExtensionInAnyCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool shown;
    };
    const Case cases[] = {
        {"*.*", "README", true},       {"*.*", "report.pdf", true},
        {"*.pdf", "REPORT.PDF", true}, {"*.pdf", "report.Pdf", true},
        {"*.pdf", "report.pdf", true}, {"*.pdf", "report.txt", false},
        {"*.pdf", "pdf", false},       {"*.t[x]t", "a.t[x]t", true},
        {"*.t[x]t", "a.txt", false},   {"*.\u00e9t\u00e9", "A.\u00c9T\u00c9", true},
    };
    for (const auto& c : cases) {
        GtkFileFilter* filter = gtk_file_filter_new();
        g_object_ref_sink(filter);
        gtk_file_filter_add_pattern(filter, file_filter_pattern(c.pattern).c_str());
        GtkFileFilterInfo info{};
        info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
        info.display_name = c.name;
        EXPECT_EQ(gtk_file_filter_filter(filter, &info) != FALSE, c.shown) << c.pattern << " " << c.name;
        g_object_unref(filter);
    }
}

} // namespace
} // namespace dorvex::runtime::gtk::testing
