#pragma once

#include "runtime/app.hpp"
#include "runtime/document_events.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dorvex::runtime::testing {

struct EmittedEvent {
    std::string event;
    dorvex::json payload;
};

// An in-memory web view window: it keeps what a real one would show and records what was done to it.
class TestWindow final : public WebviewWindow {
public:
    TestWindow(class TestApp& app, WindowOptions options);

    std::string current_url;
    std::vector<std::string> navigations; // every load that got through the navigation rule
    std::vector<EmittedEvent> events;     // what reached the page's listeners
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    bool context_menus = true;
    bool accelerator_keys = true;
    int reloads = 0;
    int drags = 0;

protected:
    std::string url_impl() const override { return current_url; }
    result<> navigate_impl(const std::string& address) override;
    result<> reload_impl() override;
    result<> unminimize_impl() override;
    result<> set_focus_impl() override;
    result<> minimize_impl() override;
    result<> toggle_maximize_impl() override;
    bool is_maximized_impl() const override { return maximized; }
    result<> start_dragging_impl() override;
    result<> emit_impl(const std::string& event, const dorvex::json& payload) override;
    void set_context_menus_enabled_impl(bool enabled) override { context_menus = enabled; }
    bool set_accelerator_keys_enabled_impl(bool enabled) override {
        accelerator_keys = enabled;
        return true;
    }

private:
    friend class TestApp;

    class TestApp& m_app;
    // Events wait for the document they are for, as on a real engine.
    DocumentEvents m_events;
};

struct AskedQuestion {
    std::string label; // owner window, empty when it had none
    YesNoQuestion question;
};
struct ShownSaveDialog {
    std::string label;
    SaveDialogOptions options;
};

// The testing backend: a real App whose window thread is the test's thread. Posted work waits in a
// queue until the test pumps it; tasks run on real worker threads. Tests load pages, call commands
// as a page of a given origin, request closes, crash renderers and fail loads, and read back what
// windows, events and dialogs saw.
class TestApp final : public App {
public:
    TestApp();
    TestApp(const TestApp&) = delete;
    TestApp& operator=(const TestApp&) = delete;
    ~TestApp() override;

    // Runs queued window-thread work until the queue is empty.
    void pump();
    // Pumps until the predicate holds or the timeout passes; returns the predicate's last value.
    bool pump_until(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Calls a command as the page of `origin` in window `label` would, and waits for the answer.
    Answer call(const std::string& label, const std::string& origin, const std::string& command,
                dorvex::json args = dorvex::json::object(), bool top_frame = true);
    // Sends a raw bridge message body and waits for the answer.
    Answer send(const std::string& label, const std::string& origin, const std::string& body,
                bool top_frame = true);

    // A page-initiated navigation of the window's page (link, script); goes through the rule.
    void load(const std::string& label, const std::string& address);
    // A page's request for a new window (window.open); returns whether a window was created.
    bool open_window(const std::string& opener_label, NewWindowRequest request);
    // As an engine that builds views asynchronously: windows created from now on have no view
    // until make_view_ready(), and what is asked of them meanwhile waits.
    void defer_views(bool defer) { m_defer_views = defer; }
    void make_view_ready(const std::string& label);
    // As an engine that loses a navigation without reporting anything: navigations the shell asks
    // for from now on are neither decided nor loaded, and nothing is told about them.
    void drop_navigations(bool drop) { m_drop_navigations = drop; }
    [[nodiscard]] bool drops_navigations() const { return m_drop_navigations; }
    // As an engine that gives navigations up: those the shell asks for from now on pass the rule
    // and then fail with this failure instead of loading (nothing: they load again).
    void fail_navigations(std::optional<LoadFailure> failure) { m_navigation_failure = failure; }
    [[nodiscard]] const std::optional<LoadFailure>& navigation_failure() const {
        return m_navigation_failure;
    }
    // The user asks to close the window (close button); returns whether it closed.
    bool user_close(const std::string& label);
    void crash_renderer(const std::string& label, RendererExit kind = RendererExit::crashed);
    void fail_load(const std::string& label, LoadFailure failure);

    TestWindow* window(const std::string& label);

    // Scripted dialog answers, used in order; without one a question answers No and a save dialog
    // is cancelled.
    void answer_next_question(YesNoAnswer answer);
    void answer_next_save_dialog(SaveDialogResult chosen);
    // When held, questions wait unanswered until release_questions() (to test what happens meanwhile).
    void hold_questions(bool hold) { m_hold_questions = hold; }
    void release_questions();

    std::vector<AskedQuestion> questions;
    std::vector<ShownSaveDialog> save_dialogs;
    std::optional<int> exit_code;
    int restarts = 0;

    // Called by TestWindow: performs a load that already passed the rule (window thread).
    void complete_load(TestWindow& window, const std::string& address);

protected:
    result<int> run_impl(std::function<result<>(App&)> setup) override;
    result<std::unique_ptr<WebviewWindow>> create_window_impl(WindowOptions options) override;
    void show_impl(WebviewWindow&) override {}
    result<> destroy_impl(WebviewWindow& window) override;
    void ask_yes_no_impl(WebviewWindow* owner, YesNoQuestion question,
                         std::move_only_function<void(YesNoAnswer)> answered) override;
    void save_dialog_impl(WebviewWindow* owner, SaveDialogOptions options,
                          std::move_only_function<void(SaveDialogResult)> chosen) override;
    void exit_impl(int code) override { exit_code = code; }
    void restart_impl() override { ++restarts; }

private:
    std::mutex m_answers_mutex;
    std::deque<YesNoAnswer> m_question_answers;
    std::deque<SaveDialogResult> m_save_answers;
    bool m_hold_questions = false;
    bool m_defer_views = false;
    std::atomic<bool> m_drop_navigations{false};
    std::optional<LoadFailure> m_navigation_failure; // window thread only
    std::vector<std::move_only_function<void(YesNoAnswer)>> m_held;
    std::vector<std::unique_ptr<WebviewWindow>> m_destroyed; // kept until the test ends, for inspection
};

[[nodiscard]] std::unique_ptr<TestApp> make_test_app();

} // namespace dorvex::runtime::testing
