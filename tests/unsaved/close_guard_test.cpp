/*
 * Runs the close guard through the assembled shell. Pages report unsaved items with a command,
 * user_close plays the user closing a window, and the guard then lets it close, sends the page an
 * event or shows a native question. The answer comes back through shell_close_answer or
 * answer_next_question. The tests read the outcome from the window list, the recorded questions
 * and events, the exit code and the pending question in context.unsaved.
 */
#include "shell/windows/close_guard.hpp"

#include "server_shell_fixture.hpp"
#include "shell/app/startup.hpp"
#include "shell/commands/unsaved_commands.hpp"
#include "shell/core/context.hpp"
#include "shell/core/product.hpp"

#include <gtest/gtest.h>

namespace dorvex::shell {
namespace {

using namespace std::chrono_literals;
using runtime::YesNoAnswer;

using testing::server_page;

// The base fixture has already loaded server_page into "main", and the helpers call the shell's
// commands under that address for whichever window label they are given.
class CloseGuardTest : public testing::ServerShellTest {
protected:
    // A null dialog leaves the key out of the arguments, which leads to the native question just
    // as false does; true makes the page answer for itself.
    runtime::Answer set_unsaved(const std::string& label, json items, json dialog = nullptr) {
        json args{{"question", "Close?"}, {"items", std::move(items)}};
        if (!dialog.is_null()) {
            args["dialog"] = std::move(dialog);
        }
        return app->call(label, server_page, "shell_set_unsaved", std::move(args));
    }
    runtime::Answer close_answer(const std::string& label, bool close) {
        return app->call(label, server_page, "shell_close_answer", {{"close", close}});
    }
    // Counting the events shows whether a repeated close request was swallowed or put to the page
    // again.
    std::size_t close_events(const std::string& label) {
        std::size_t count = 0;
        for (const auto& event : app->window(label)->events) {
            count += event.event == "shell:unsaved-close" ? 1 : 0;
        }
        return count;
    }
    bool open_elements() { return app->open_window("main", {.url = "https://server.example/elements"}); }
};

// user_close returns true when the window closes at once; closing "main" also sets the exit code.
TEST_F(CloseGuardTest, NothingReportedClosesAtOnceAndEndsTheProgram) {
    EXPECT_TRUE(app->user_close("main"));
    EXPECT_TRUE(app->questions.empty());
    EXPECT_EQ(app->exit_code, 0);
}

TEST_F(CloseGuardTest, NativeQuestionNoKeepsTheWindowYesClosesIt) {
    ASSERT_TRUE(set_unsaved("main", {"Project A"}, false).ok);

    // The answer is set before the close because the question is asked and answered before
    // user_close returns.
    app->answer_next_question(YesNoAnswer::no);
    EXPECT_FALSE(app->user_close("main"));
    ASSERT_EQ(app->questions.size(), 1U);
    EXPECT_EQ(app->questions[0].label, "main");
    EXPECT_EQ(app->questions[0].question.title, product_name());
    EXPECT_EQ(app->questions[0].question.message, "Close?\n\n\u2022  Project A");
    EXPECT_NE(app->window("main"), nullptr);
    // A "no" must end the pending question too, or the next close request would be swallowed
    // instead of asked.
    EXPECT_FALSE(context.unsaved.pending());
    EXPECT_FALSE(app->exit_code);

    app->answer_next_question(YesNoAnswer::yes);
    EXPECT_FALSE(app->user_close("main")); // held back until the answer arrives
    EXPECT_EQ(app->window("main"), nullptr);
    EXPECT_EQ(app->exit_code, 0);
}

TEST_F(CloseGuardTest, PageAnswersItselfThroughTheEvent) {
    ASSERT_TRUE(set_unsaved("main", {"Project A"}, true).ok);

    EXPECT_FALSE(app->user_close("main"));
    EXPECT_TRUE(app->questions.empty());
    ASSERT_EQ(close_events("main"), 1U);
    EXPECT_EQ(app->window("main")->events.back().payload, json::array({"Project A"}));

    ASSERT_TRUE(close_answer("main", false).ok);
    EXPECT_NE(app->window("main"), nullptr);
    EXPECT_FALSE(context.unsaved.pending());

    // A second event proves that the refusal ended the first question.
    EXPECT_FALSE(app->user_close("main"));
    EXPECT_EQ(close_events("main"), 2U);
    ASSERT_TRUE(close_answer("main", true).ok);
    EXPECT_EQ(app->window("main"), nullptr);
    EXPECT_EQ(app->exit_code, 0);
}

// A page cannot close its window past its own unsaved work by answering a question nobody asked,
// nor close another window by answering the question that window was asked.
TEST_F(CloseGuardTest, AnAnswerWithoutItsQuestionClosesNothing) {
    ASSERT_TRUE(set_unsaved("main", {"Project A"}, true).ok);
    // The command succeeds although no question is pending; it just has no window to close.
    ASSERT_TRUE(close_answer("main", true).ok);
    EXPECT_NE(app->window("main"), nullptr);
    EXPECT_FALSE(app->exit_code);

    ASSERT_TRUE(open_elements());
    EXPECT_FALSE(app->user_close("main"));
    // The question is main's, so a "yes" from "elements" closes neither window, yet the question
    // is over and main has to be asked again.
    ASSERT_TRUE(close_answer("elements", true).ok);
    EXPECT_NE(app->window("main"), nullptr);
    EXPECT_NE(app->window("elements"), nullptr);
    EXPECT_FALSE(context.unsaved.pending()) << "an answer still ends the question";
}

TEST_F(CloseGuardTest, APageThatNeverAnswersCannotTrapTheUser) {
    ASSERT_TRUE(set_unsaved("main", {"Project A"}, true).ok);
    // Keeps the native question open until release_questions(), so that further close requests can
    // arrive while it shows.
    app->hold_questions(true);

    EXPECT_FALSE(app->user_close("main"));
    clock.now += 2s;
    EXPECT_FALSE(app->user_close("main"));
    EXPECT_EQ(close_events("main"), 1U);
    EXPECT_TRUE(app->questions.empty());

    // 2 s and 4 s make 6 s since the page was asked, past its 5 s, so this request brings up the
    // native question.
    clock.now += 4s;
    EXPECT_FALSE(app->user_close("main"));
    ASSERT_EQ(app->questions.size(), 1U);
    EXPECT_EQ(app->questions[0].question.message, "Close?\n\n\u2022  Project A");

    // While the native question shows, further requests are swallowed: no second box.
    clock.now += 60s;
    // The time limit applies to a question put to the page, not to the native one, so even 60 s
    // more do not bring a second box.
    EXPECT_FALSE(app->user_close("main"));
    EXPECT_EQ(app->questions.size(), 1U);
    EXPECT_EQ(close_events("main"), 1U);

    // Sets the answer first; releasing the held question then delivers it.
    app->answer_next_question(YesNoAnswer::yes);
    app->release_questions();
    EXPECT_EQ(app->window("main"), nullptr);
    EXPECT_EQ(app->exit_code, 0);
}

TEST_F(CloseGuardTest, TheMainWindowGuardsTheElementLibraryToo) {
    ASSERT_TRUE(open_elements());
    ASSERT_TRUE(app->call("elements", server_page, "shell_set_unsaved",
                          {{"question", "Leave the library?"}, {"items", {"Preset C"}}})
                    .ok);
    ASSERT_TRUE(set_unsaved("main", {"Project A"}).ok);

    // Both pages see the same list, the main window's items first.
    for (const char* label : {"main", "elements"}) {
        const auto items = app->call(label, server_page, "shell_unsaved_items");
        ASSERT_TRUE(items.ok) << label;
        EXPECT_EQ(items.value, json::array({"Project A", "Preset C"})) << label;
    }

    // The question text is main's own, while the items of both windows are listed under it.
    EXPECT_FALSE(app->user_close("main"));
    ASSERT_EQ(app->questions.size(), 1U);
    EXPECT_EQ(app->questions[0].question.message, "Close?\n\n\u2022  Project A\n\u2022  Preset C");

    // The element library window guards only itself.
    ASSERT_TRUE(set_unsaved("elements", json::array()).ok);
    EXPECT_TRUE(app->user_close("elements"));
    EXPECT_EQ(app->questions.size(), 1U);
}

TEST_F(CloseGuardTest, ReportsEndWithAnEmptyListOrANewPage) {
    ASSERT_TRUE(set_unsaved("main", {"Project A"}, true).ok);
    EXPECT_FALSE(app->user_close("main"));
    ASSERT_TRUE(context.unsaved.pending());

    // A reload drops the page's report and the question pending for it.
    app->load("main", "https://server.example/app?again");
    EXPECT_FALSE(context.unsaved.pending());
    EXPECT_EQ(app->call("main", server_page, "shell_unsaved_items").value, json::array());

    // The second report replaces the first whole, so the close goes through without a question.
    ASSERT_TRUE(set_unsaved("main", {"Project B"}).ok);
    ASSERT_TRUE(set_unsaved("main", json::array()).ok);
    EXPECT_TRUE(app->user_close("main"));
    EXPECT_TRUE(app->questions.empty());
}

TEST_F(CloseGuardTest, AWindowDestroyedDuringItsQuestionLeavesNoStaleState) {
    ASSERT_TRUE(open_elements());
    ASSERT_TRUE(app->call("elements", server_page, "shell_set_unsaved",
                          {{"question", "Leave?"}, {"items", {"Preset C"}}, {"dialog", true}})
                    .ok);
    EXPECT_FALSE(app->user_close("elements"));
    ASSERT_TRUE(context.unsaved.pending());

    // Destroying a window skips the close question, so the pending one has to be cleared by the
    // destruction itself.
    ASSERT_TRUE(app->destroy("elements"));
    EXPECT_FALSE(context.unsaved.pending());
    // Only the end of the main window ends the program.
    EXPECT_FALSE(app->exit_code);

    // The main window is not held by the question of a window that is gone.
    ASSERT_TRUE(set_unsaved("main", {"Project A"}).ok);
    app->answer_next_question(YesNoAnswer::no);
    EXPECT_FALSE(app->user_close("main"));
    // The count of one is main's own native question; a stale pending question would have
    // swallowed the request and left it at zero.
    EXPECT_EQ(app->questions.size(), 1U);
}

TEST_F(CloseGuardTest, MalformedArgumentsChangeNothing) {
    ASSERT_TRUE(set_unsaved("main", {"Project A"}, true).ok);
    EXPECT_FALSE(app->user_close("main"));
    // One call lacks "close" and the other gives it as text; neither may count as an answer, so
    // the question is still pending further down.
    for (const json& args : {json::object(), json{{"close", "yes"}}}) {
        EXPECT_FALSE(app->call("main", server_page, "shell_close_answer", args).ok) << args;
    }
    // The first report lacks its question and the second has text where the list belongs. Both are
    // refused before anything is replaced, so "Project A" stays registered.
    EXPECT_FALSE(app->call("main", server_page, "shell_set_unsaved", {{"items", {"B"}}}).ok);
    EXPECT_FALSE(app->call("main", server_page, "shell_set_unsaved", {{"question", "Q"}, {"items", "B"}}).ok);
    EXPECT_TRUE(context.unsaved.pending());
    EXPECT_EQ(app->call("main", server_page, "shell_unsaved_items").value, json::array({"Project A"}));
}

// A page cannot make the shell hold any number of items or texts of any length: the registration is
// cut to the bounds (never split inside a character) and the window stays guarded.
TEST_F(CloseGuardTest, RegistrationsAreCutToTheirBounds) {
    // "é" is two bytes: a cut at an odd byte would split it.
    std::string long_text(1, 'x');
    // One byte and then two at a time gives the lengths 1, 3, 5 and so on up to 3001, so every
    // character ends at an odd length.
    while (long_text.size() < 3000) {
        long_text += "\u00e9";
    }
    json items = json::array();
    for (std::size_t i = 0; i < max_unsaved_items + 50; ++i) {
        items.push_back(long_text);
    }
    ASSERT_TRUE(set_unsaved("main", items).ok);
    const auto registered = app->call("main", server_page, "shell_unsaved_items").value;
    ASSERT_EQ(registered.size(), max_unsaved_items);
    const auto first = registered[0].get<std::string>();
    // An even bound falls inside an "é", so the cut steps back one byte to the end of the
    // character before it. The text must stay longer than the bound for this to be tested.
    EXPECT_EQ(first.size(), max_unsaved_item_bytes - 1);
    EXPECT_EQ(first, long_text.substr(0, first.size()));

    // Each pair is a text and its limit in bytes. "aé" takes three bytes, so a limit of 2 leaves
    // "a" and 3 keeps it whole; "€" alone takes three, so a limit of 2 leaves nothing.
    const std::pair<std::string, std::size_t> cuts[] = {
        {"abc", 3}, {"abc", 2}, {"a\u00e9", 2}, {"a\u00e9", 3}, {"\u20ac", 2}};
    const std::string expected[] = {"abc", "ab", "a", "a\u00e9", ""};
    for (std::size_t i = 0; i < std::size(cuts); ++i) {
        EXPECT_EQ(bounded_text(cuts[i].first, cuts[i].second), expected[i]) << i;
    }
}

} // namespace
} // namespace dorvex::shell
