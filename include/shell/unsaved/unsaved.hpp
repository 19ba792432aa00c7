#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace dorvex::shell {

using monotonic_time = std::chrono::steady_clock::time_point;

// What one page reported as unsaved: the question to ask (in the user's language) and the names of
// the unsaved things, in the page's order.
struct UnsavedEntry {
    std::string question;
    std::vector<std::string> items;
};

// The close question under way; at most one in the whole program.
struct PendingClose {
    std::string label;    // the window whose close started (or took over) the question
    monotonic_time since; // when the question started
    bool via_page = true; // true while the page is expected to answer, false once the native box shows
};

// How long a page has to answer before a further close request falls back to the native question.
inline constexpr std::chrono::seconds page_answer_time{5};

// What a close request leads to.
enum class CloseAction {
    close,    // nothing unsaved: the window closes
    ask_page, // hold the close and send the page "shell:unsaved-close"
    ask_user, // hold the close and show the native Yes/No question
    swallow,  // hold the close; a question is already under way
};

// Everything the close decision looks at, read under the pending lock.
struct CloseState {
    bool has_items = false;      // the guarded labels of the closing window have unsaved items
    bool answers_itself = false; // the closing window's page answers the question itself
    bool has_message = false;    // a close message can be composed for the guarded labels
    std::optional<PendingClose> pending;
};

// The close decision, pure: time is passed in so that tests can step over the page's answer time.
[[nodiscard]] CloseAction close_decision(const CloseState& state, monotonic_time now);

// The labels whose unsaved work keeps a window from closing: the main window guards the element
// library window too, since closing it ends the program.
[[nodiscard]] std::vector<std::string> guarded_labels(const std::string& label);

// The outcome of a close request, with what the caller needs to act on it outside the locks.
struct CloseStep {
    CloseAction action = CloseAction::close;
    std::vector<std::string> items; // for the page's event
    std::string message;            // for the native question
};

// The registry of unsaved work that pages report, and the close question under way. Each field has
// its own lock. They are taken one at a time, except that the close request holds the pending lock
// while it reads one of the other two; no other order is ever used, so the locks cannot deadlock.
class Unsaved {
public:
    // Replaces the whole report of one web view; an empty item list removes it.
    void set(const std::string& label, std::string question, std::vector<std::string> items,
             bool answers_itself);

    // The items of the labels present, in label order.
    [[nodiscard]] std::vector<std::string> unsaved_items(std::span<const std::string> labels) const;
    // The first present label's question, an empty line, then one bulleted line per item; nothing
    // when no label has unsaved items.
    [[nodiscard]] std::optional<std::string> close_message(std::span<const std::string> labels) const;

    // Forgets what the page of this web view reported and a close question pending for it.
    void forget_webview(const std::string& label);
    void clear_pending();
    // Ends the pending question and returns it, if there was one.
    std::optional<PendingClose> take_pending();

    // Decides a close request of the window `label` and records the question it starts.
    [[nodiscard]] CloseStep close_requested(const std::string& label, monotonic_time now);

    [[nodiscard]] std::optional<PendingClose> pending() const;

private:
    [[nodiscard]] bool answers_itself(const std::string& label) const;

    mutable std::mutex m_entries_mutex;
    std::map<std::string, UnsavedEntry, std::less<>> m_entries;
    mutable std::mutex m_page_answers_mutex;
    std::set<std::string, std::less<>> m_page_answers;
    mutable std::mutex m_pending_mutex;
    std::optional<PendingClose> m_pending;
};

} // namespace dorvex::shell
