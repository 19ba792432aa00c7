/*
 * Checks when a window may close, without a window or a running clock. One test feeds hand-built
 * states to close_decision; the others drive an Unsaved registry through its reports and close
 * requests and read back the message, the items and the pending question. Times are offsets from
 * one fixed start, so the moment a page's time runs out is tested exactly.
 */
#include "shell/unsaved/unsaved.hpp"

#include <gtest/gtest.h>

namespace dorvex::shell {
namespace {

using namespace std::chrono_literals;

// An hour past the clock's zero, so that the row with start - 60s still has a positive time.
const monotonic_time start{std::chrono::hours(1)};

struct DecisionCase {
    const char* what;
    CloseState state;
    monotonic_time now;
    CloseAction expected;
};

// The last field is via_page: a question put to the page can run out of time, while the one from
// asked_user() still swallows requests after 600 s.
PendingClose asked_page() {
    return {"main", start, true};
}
PendingClose asked_user() {
    return {"main", start, false};
}

// The first four rows have no pending question, so the time plays no part in them. The others turn
// on the time since start: 4999 ms still swallows and exactly 5 s already asks the user, so the
// limit itself counts as late.
TEST(CloseDecision, FollowsTheStateTable) {
    const DecisionCase cases[] = {
        {"nothing unsaved closes",
         {.has_items = false, .answers_itself = true, .has_message = false},
         start,
         CloseAction::close},
        {"a page that answers itself is asked",
         {.has_items = true, .answers_itself = true, .has_message = true},
         start,
         CloseAction::ask_page},
        {"otherwise the user is asked",
         {.has_items = true, .answers_itself = false, .has_message = true},
         start,
         CloseAction::ask_user},
        {"items that vanished leave nothing to ask",
         {.has_items = true, .answers_itself = false, .has_message = false},
         start,
         CloseAction::close},
        {"the page still has time after 2 s",
         {.has_items = true, .has_message = true, .pending = asked_page()},
         start + 2s,
         CloseAction::swallow},
        {"4.999 s is still the page's time",
         {.has_items = true, .has_message = true, .pending = asked_page()},
         start + 4999ms,
         CloseAction::swallow},
        {"after 5 s the user is asked",
         {.has_items = true, .has_message = true, .pending = asked_page()},
         start + 5s,
         CloseAction::ask_user},
        {"after 6 s the user is asked",
         {.has_items = true, .has_message = true, .pending = asked_page()},
         start + 6s,
         CloseAction::ask_user},
        {"a late page without a message swallows",
         {.has_items = true, .has_message = false, .pending = asked_page()},
         start + 6s,
         CloseAction::swallow},
        {"a clock that went back counts as no time",
         {.has_items = true, .has_message = true, .pending = asked_page()},
         start - 60s,
         CloseAction::swallow},
        {"a native question showing swallows",
         {.has_items = true, .has_message = true, .pending = asked_user()},
         start + 600s,
         CloseAction::swallow},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(close_decision(c.state, c.now), c.expected) << c.what;
    }
}

TEST(CloseMessage, QuestionOfTheFirstReportThenEveryItemBulleted) {
    Unsaved unsaved;
    const std::vector<std::string> main_guards{"main", "elements"};
    // Without reports there is no message at all, as opposed to an empty one.
    EXPECT_FALSE(unsaved.close_message(main_guards));

    unsaved.set("elements", "Leave the library?", {"Preset C"}, false);
    EXPECT_EQ(unsaved.close_message(main_guards), "Leave the library?\n\n\u2022  Preset C");

    // "elements" reported first, yet main's question and items lead: the order follows
    // main_guards, not the order of the reports.
    unsaved.set("main", "Close?", {"A", "B"}, false);
    EXPECT_EQ(unsaved.close_message(main_guards), "Close?\n\n\u2022  A\n\u2022  B\n\u2022  Preset C");
    EXPECT_EQ(unsaved.unsaved_items(main_guards), (std::vector<std::string>{"A", "B", "Preset C"}));

    // Each report replaces the earlier one whole; an empty list removes it with its question.
    unsaved.set("main", "Really close?", {}, false);
    EXPECT_EQ(unsaved.close_message(main_guards), "Leave the library?\n\n\u2022  Preset C");
}

TEST(CloseRequested, RecordsOneQuestionAndHandsItOverWhenThePageIsLate) {
    Unsaved unsaved;
    unsaved.set("main", "Close?", {"A"}, true);

    const auto asked = unsaved.close_requested("main", start);
    EXPECT_EQ(asked.action, CloseAction::ask_page);
    EXPECT_EQ(asked.items, std::vector<std::string>{"A"});

    unsaved.set("elements", "Leave?", {"B"}, false);
    // The pending question belongs to "main", but it holds back every window: its page has used
    // only 2 s of its 5 s.
    EXPECT_EQ(unsaved.close_requested("elements", start + 2s).action, CloseAction::swallow);

    // The late page's question passes to the native one for the window that asked now.
    const auto native = unsaved.close_requested("elements", start + 6s);
    EXPECT_EQ(native.action, CloseAction::ask_user);
    EXPECT_EQ(native.message, "Leave?\n\n\u2022  B");
    const auto pending = unsaved.pending();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->label, "elements");
    EXPECT_FALSE(pending->via_page);
    // The hand-over keeps the time of the first question: since is still start, not start + 6s.
    EXPECT_EQ(pending->since, start);

    // A page load or a destroyed window of another label leaves the question; its own ends it.
    unsaved.forget_webview("main");
    EXPECT_TRUE(unsaved.pending());
    unsaved.forget_webview("elements");
    EXPECT_FALSE(unsaved.pending());
    // Forgetting the window dropped its report along with the question, so nothing is left to ask
    // about.
    EXPECT_EQ(unsaved.close_requested("elements", start + 7s).action, CloseAction::close);
}

} // namespace
} // namespace dorvex::shell
