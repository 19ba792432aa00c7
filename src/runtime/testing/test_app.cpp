#include "runtime/testing/test_app.hpp"

#include "runtime/bridge.hpp"
#include "runtime/pooled_executor.hpp"

#include <algorithm>

namespace dorvex::runtime::testing {
namespace {

class TestExecutor final : public PooledExecutor {
public:
    TestExecutor() : m_window_thread(std::this_thread::get_id()) {}
    TestExecutor(const TestExecutor&) = delete;
    TestExecutor& operator=(const TestExecutor&) = delete;
    // Tasks still running may post here: they end before the queues do.
    ~TestExecutor() override { join_workers(); }

    void post(task work) override {
        {
            const std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(work));
        }
        m_wake.notify_all();
    }
    void post_after(std::chrono::milliseconds delay, task work) override {
        {
            const std::lock_guard lock(m_mutex);
            // Kept in the order it becomes due; work due at the same moment keeps the order it came in.
            const auto due = std::chrono::steady_clock::now() + delay;
            const auto at =
                std::upper_bound(m_delayed.begin(), m_delayed.end(), due,
                                 [](auto when, const Delayed& delayed) { return when < delayed.due; });
            m_delayed.insert(at, Delayed{due, std::move(work)});
        }
        m_wake.notify_all();
    }
    bool on_window_thread() const override { return std::this_thread::get_id() == m_window_thread; }

    // Runs everything queued so far and the delayed work that is due; returns whether anything ran.
    bool run_queued() {
        std::deque<task> batch;
        {
            const std::lock_guard lock(m_mutex);
            take_due_locked();
            batch.swap(m_queue);
        }
        for (auto& work : batch) {
            work();
        }
        return !batch.empty();
    }
    void wait_for_work(std::chrono::milliseconds at_most) {
        std::unique_lock lock(m_mutex);
        auto until = std::chrono::steady_clock::now() + at_most;
        for (const auto& delayed : m_delayed) {
            until = std::min(until, delayed.due);
        }
        m_wake.wait_until(lock, until, [this] { return !m_queue.empty(); });
    }

private:
    struct Delayed {
        std::chrono::steady_clock::time_point due;
        task work;
    };

    // Moves the delayed work that is due behind what is queued, in the order it became due.
    void take_due_locked() {
        const auto now = std::chrono::steady_clock::now();
        auto first_later = std::find_if(m_delayed.begin(), m_delayed.end(),
                                        [now](const Delayed& delayed) { return delayed.due > now; });
        for (auto it = m_delayed.begin(); it != first_later; ++it) {
            m_queue.push_back(std::move(it->work));
        }
        m_delayed.erase(m_delayed.begin(), first_later);
    }

    std::thread::id m_window_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<task> m_queue;
    std::vector<Delayed> m_delayed;
};

// The cast holds because the constructor of `TestApp` hands a `TestExecutor` to its base.
TestExecutor& test_executor(App& app) {
    return static_cast<TestExecutor&>(app.executor());
}

} // namespace

TestWindow::TestWindow(TestApp& app, WindowOptions options)
    : WebviewWindow(std::move(options)), m_app(app),
      m_events([this](const std::string& event, const dorvex::json& payload) {
          events.push_back({event, payload});
      }) {}

result<> TestWindow::navigate_impl(const std::string& address) {
    // As in a real engine, the navigation is decided and performed later on the window thread.
    auto& app = m_app;
    const auto label = this->label();
    if (m_app.drops_navigations()) {
        return {}; // gone without a word, as an engine may lose one
    }
    // Until the new document is there, events wait, as on a real engine.
    m_events.navigation_started();
    app.executor().post([&app, label, address] {
        auto* window = app.window(label);
        if (window == nullptr) {
            return;
        }
        if (window->handle_navigation(address) == Decision::allow) {
            if (const auto failure = app.navigation_failure()) {
                window->m_events.navigation_ended();
                window->handle_load_failure(*failure);
            } else {
                app.complete_load(*window, address);
            }
        } else {
            // The current document stays, and takes what waited.
            window->m_events.navigation_ended();
            window->navigation_lost();
        }
    });
    return {};
}

// A reload asks no navigation rule and completes inside the call. It adds the current address to
// `navigations` once more, so a page loaded once and reloaded once is listed twice.
result<> TestWindow::reload_impl() {
    ++reloads;
    m_app.complete_load(*this, current_url);
    return {};
}

result<> TestWindow::unminimize_impl() {
    minimized = false;
    return {};
}
result<> TestWindow::set_focus_impl() {
    focused = true;
    return {};
}
result<> TestWindow::set_focus_with_token_impl(const std::string& token) {
    activation_token = token;
    return set_focus_impl();
}
result<> TestWindow::minimize_impl() {
    minimized = true;
    return {};
}
result<> TestWindow::toggle_maximize_impl() {
    maximized = !maximized;
    return {};
}
result<> TestWindow::start_dragging_impl() {
    ++drags;
    return {};
}
result<> TestWindow::emit_impl(const std::string& event, const dorvex::json& payload) {
    m_events.emit(event, payload);
    return {};
}

TestApp::TestApp() : App(std::make_unique<TestExecutor>()) {}

TestApp::~TestApp() {
    // Tasks still running may wait on the window thread (this one): serve them until they are done,
    // so that joining the pools cannot deadlock.
    auto& executor = test_executor(*this);
    // The limit ends the serving loop even if a task hangs; it does not bound the joining of the
    // pools that follows.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!executor.workers_idle() && std::chrono::steady_clock::now() < deadline) {
        pump();
        // A worker that finishes without posting does not wake this wait, so idleness has to be
        // polled, here every 10 ms at the latest.
        executor.wait_for_work(std::chrono::milliseconds(10));
    }
    // A task may post between the last pump in the loop and the idle check; this runs what it
    // left.
    pump();
}

// Repeats until a pass finds the queue empty, so work posted by other work runs too. Work that
// always posts itself again would keep this from returning.
void TestApp::pump() {
    while (test_executor(*this).run_queued()) {
    }
}

// The condition is tested after a pump and before the clock, so it is tested at least once even
// with a zero time-out.
bool TestApp::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pump();
        if (done()) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        // Each wait is capped at 20 ms because `done` may depend on a worker that posts nothing.
        // With a time-out of 50 ms and an empty queue the waits are about 20, 20 and 10 ms.
        test_executor(*this).wait_for_work(std::min<std::chrono::milliseconds>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
            std::chrono::milliseconds(20)));
    }
}

Answer TestApp::send(const std::string& label, const std::string& origin, const std::string& body,
                     bool top_frame) {
    // The slot and its mutex are shared with the responder, since an answer may arrive after this
    // call has timed out and returned. It then writes to memory that the closure keeps alive.
    auto answer = std::make_shared<std::optional<Answer>>();
    auto mutex = std::make_shared<std::mutex>();
    Responder responder(
        [this, answer, mutex](Answer a) {
            // Answers are carried to the window thread, as a backend would deliver them to the page.
            executor().post([answer, mutex, a = std::move(a)]() mutable {
                const std::lock_guard lock(*mutex);
                *answer = std::move(a);
            });
        },
        app_options().internal_error);
    handle_page_message(*this, PageMessage{label, origin, top_frame, body}, std::move(responder));
    // The answer is itself posted to the window queue, so it can only arrive while this thread
    // pumps.
    const bool answered = pump_until([&] {
        const std::lock_guard lock(*mutex);
        return answer->has_value();
    });
    const std::lock_guard lock(*mutex);
    const std::optional<Answer>& got = *answer;
    if (!answered || !got.has_value()) {
        // A time-out looks like any failed answer; only the text tells it from a command's
        // rejection.
        return Answer{false, "test: no answer within the time-out"};
    }
    return *got;
}

Answer TestApp::call(const std::string& label, const std::string& origin, const std::string& command,
                     dorvex::json args, bool top_frame) {
    // These are the members that the page script's `invoke` sends, so the call passes the same
    // checks as one from a page.
    const dorvex::json body{{"kind", "invoke"}, {"cmd", command}, {"args", std::move(args)}};
    return send(label, origin, body.dump(), top_frame);
}

// Unlike `navigate`, this decides and completes the load before it pumps. A refused address or an
// unknown label leaves the recorded pages as they were.
void TestApp::load(const std::string& label, const std::string& address) {
    if (auto* w = window(label); w != nullptr && w->handle_navigation(address) == Decision::allow) {
        complete_load(*w, address);
    }
    pump();
}

void TestApp::complete_load(TestWindow& w, const std::string& address) {
    w.m_events.navigation_started();
    w.handle_page_load(LoadPhase::started, address);
    w.current_url = address;
    w.navigations.push_back(address);
    w.m_events.document_changed();
    w.handle_page_load(LoadPhase::committed, address);
    // The new document's bridge is there at once.
    w.m_events.document_identified(w.m_events.generation());
    w.handle_page_load(LoadPhase::finished, address);
}

bool TestApp::open_window(const std::string& opener_label, NewWindowRequest request) {
    auto* opener = window(opener_label);
    if (opener == nullptr) {
        return false;
    }
    // The engine loads the requested page into the new window, not the window's own first page
    // (loading that too would replace the requested page once the queue is pumped).
    auto options = accept_new_window(*opener, request);
    if (!options) {
        pump();
        return false;
    }
    // The size and position that the page asked for replace those of the accepted options, each
    // only when the request carries it.
    if (request.size) {
        options->inner_size = *request.size;
    }
    if (request.position) {
        options->position = request.position;
    }
    auto built = create_window_impl(std::move(*options));
    if (!built) {
        return false;
    }
    auto& created = static_cast<TestWindow&>(adopt_and_prepare(std::move(*built)));
    // The new window's own rule still decides on the address. When it blocks, the window stays
    // open with nothing loaded and the result is still true.
    if (created.handle_navigation(request.url) == Decision::allow) {
        complete_load(created, request.url);
    }
    pump();
    return true;
}

// Needed for windows created while `m_defer_views` is set. Calling it for a window that is already
// ready runs nothing again.
void TestApp::make_view_ready(const std::string& label) {
    if (auto* w = window(label)) {
        w->view_ready();
    }
    pump();
}

bool TestApp::user_close(const std::string& label) {
    auto* w = window(label);
    if (w == nullptr) {
        return false;
    }
    handle_close_request(*w);
    // Read before the pump, so the result tells whether the request itself closed the window. A
    // close that waits for a posted answer returns false, even if the pump then completes it.
    const bool closed = window(label) == nullptr;
    pump();
    return closed;
}

void TestApp::crash_renderer(const std::string& label, RendererExit kind) {
    if (auto* w = window(label)) {
        w->m_events.document_changed();
        w->handle_renderer_exit(kind);
    }
    pump();
}

void TestApp::fail_load(const std::string& label, LoadFailure failure) {
    if (auto* w = window(label)) {
        w->handle_load_failure(failure);
    }
    pump();
}

TestWindow* TestApp::window(const std::string& label) {
    return static_cast<TestWindow*>(find(label));
}

// Answers are used in order, one per question, and a question that finds none gets `no`. With yes
// and no queued, three questions get yes, no, no.
void TestApp::answer_next_question(YesNoAnswer answer) {
    const std::lock_guard lock(m_answers_mutex);
    m_question_answers.push_back(answer);
}

void TestApp::answer_next_save_dialog(SaveDialogResult chosen) {
    const std::lock_guard lock(m_answers_mutex);
    m_save_answers.push_back(std::move(chosen));
}

void TestApp::release_questions() {
    // The list is taken out first because an answer may lead to another question. That one is
    // added to `m_held` without disturbing this loop, and waits for the next release if questions
    // are still held.
    auto held = std::move(m_held);
    m_held.clear();
    for (auto& answered : held) {
        // A held question takes its answer now, not when it was asked, so a test can queue the
        // answer after the question has appeared.
        YesNoAnswer answer = YesNoAnswer::no;
        {
            const std::lock_guard lock(m_answers_mutex);
            if (!m_question_answers.empty()) {
                answer = m_question_answers.front();
                m_question_answers.pop_front();
            }
        }
        answered(answer);
    }
    pump();
}

// There is no lasting loop: the queue is drained once, the end is reported, and the exit code is
// returned, or 0 when none was set.
result<int> TestApp::run_impl(std::function<result<>(App&)> setup) {
    if (setup) {
        if (auto done = setup(*this); !done) {
            // As on a real engine, nothing that a failed start-up built stays.
            destroy_all_windows();
            return std::unexpected(done.error());
        }
    }
    pump();
    loop_ended();
    return exit_code.value_or(0);
}

result<std::unique_ptr<WebviewWindow>> TestApp::create_window_impl(WindowOptions options) {
    auto w = std::make_unique<TestWindow>(*this, std::move(options));
    w->maximized = w->options().maximized;
    w->focused = true;
    // With deferred views the window collects its operations until `make_view_ready`, which lets a
    // test cover the time before an engine's view exists.
    if (!m_defer_views) {
        w->view_ready();
    }
    return std::unique_ptr<WebviewWindow>(std::move(w));
}

result<> TestApp::destroy_impl(WebviewWindow& w) {
    auto owned = window_gone(w.label());
    if (!owned) {
        return fail(errc::not_found, "window already gone");
    }
    // The window is kept instead of freed, because its own methods or a caller's reference may
    // still be in use further up the stack.
    m_destroyed.push_back(std::move(owned));
    return {};
}

void TestApp::ask_yes_no_impl(WebviewWindow* owner, YesNoQuestion question,
                              std::move_only_function<void(YesNoAnswer)> answered) {
    // The question is recorded even when it is held, with an empty label when it has no owner.
    questions.push_back({owner != nullptr ? owner->label() : std::string(), question});
    if (m_hold_questions) {
        m_held.push_back(std::move(answered));
        return;
    }
    YesNoAnswer answer = YesNoAnswer::no;
    {
        const std::lock_guard lock(m_answers_mutex);
        if (!m_question_answers.empty()) {
            answer = m_question_answers.front();
            m_question_answers.pop_front();
        }
    }
    // Answered later, as a real dialog would be, never inside the call that showed it.
    executor().post([answered = std::move(answered), answer]() mutable { answered(answer); });
}

void TestApp::save_dialog_impl(WebviewWindow* owner, SaveDialogOptions options,
                               std::move_only_function<void(SaveDialogResult)> chosen) {
    save_dialogs.push_back({owner != nullptr ? owner->label() : std::string(), options});
    SaveDialogResult answer;
    {
        const std::lock_guard lock(m_answers_mutex);
        if (!m_save_answers.empty()) {
            answer = std::move(m_save_answers.front());
            m_save_answers.pop_front();
        }
    }
    // Called after the lock is released, so the callback may queue further answers. Unlike a
    // yes/no answer, the choice arrives before this method returns; with none queued it is a
    // default-constructed result.
    chosen(std::move(answer));
}

std::unique_ptr<TestApp> make_test_app() {
    return std::make_unique<TestApp>();
}

} // namespace dorvex::runtime::testing
