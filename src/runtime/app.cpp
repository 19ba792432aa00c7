#include "runtime/app.hpp"

#include "runtime/dropped_error.hpp"

#include <future>
#include <utility>
#include <vector>

namespace dorvex::runtime {
namespace {

result<> missing(const std::string& label) {
    return fail(errc::not_found, "no window labelled \"" + label + "\"");
}

// Flattens the result of a window-thread hop around a fallible window operation.
result<> flatten(result<result<>> outcome) {
    // An outer error means the hop itself failed, an inner one that the operation ran and failed.
    if (!outcome) {
        return std::unexpected(outcome.error());
    }
    return *outcome;
}

} // namespace

App::App(std::unique_ptr<Executor> executor) : m_executor(std::move(executor)) {}

App::~App() = default;

result<int> App::run(std::function<result<>(App&)> setup) {
    return run_impl(std::move(setup));
}

void App::loop_ended() {
    auto handler = std::exchange(m_loop_end_handler, nullptr);
    if (handler) {
        try {
            handler();
        } catch (...) {
            // The program is ending either way; a failing handler must not keep it from doing so.
            report_dropped_error("the end-of-loop handler");
        }
    }
}

result<> App::add_capability(Capability capability) {
    if (!is_valid(capability)) {
        return fail(errc::invalid_argument, "capability \"" + capability.identifier + "\" is malformed");
    }
    // The search and the insertion share one lock, so two threads adding the same identifier
    // cannot both succeed.
    const std::lock_guard lock(m_capabilities_mutex);
    for (const auto& existing : m_capabilities) {
        if (existing.identifier == capability.identifier) {
            return fail(errc::invalid_argument,
                        "capability \"" + capability.identifier + "\" already exists");
        }
    }
    m_capabilities.push_back(std::move(capability));
    return {};
}

bool App::admits(std::string_view label, std::string_view page_url, std::string_view permission) const {
    const std::lock_guard lock(m_capabilities_mutex);
    return runtime::admits(m_capabilities, label, page_url, permission);
}

// The window is registered and its on_created hook has run before it is shown, and the first page
// is asked for last, so the hook can set things up ahead of that page.
result<> App::create_window(WindowOptions options) {
    return flatten(on_window_thread([&]() -> result<> {
        if (find(options.label) != nullptr) {
            return fail(errc::invalid_argument, "a window labelled \"" + options.label + "\" exists already");
        }
        auto built = create_window_impl(std::move(options));
        if (!built) {
            return std::unexpected(built.error());
        }
        auto& window = adopt_and_prepare(std::move(*built));
        show_impl(window);
        if (const auto first = window.options().url; !first.empty()) {
            // The first page goes through the window's own navigation rule like any other; a view
            // that is not ready yet starts it once it is.
            (void)window.navigate(first);
        }
        return {};
    }));
}

bool App::exists(const std::string& label) {
    return on_window_thread([&] { return find(label) != nullptr; }).value_or(false);
}

result<std::string> App::url_of(const std::string& label) {
    auto outcome = on_window_thread([&]() -> result<std::string> {
        auto* window = find(label);
        if (window == nullptr) {
            return std::unexpected(missing(label).error());
        }
        return window->url();
    });
    if (!outcome) {
        return std::unexpected(outcome.error());
    }
    return *outcome;
}

// `call` may use the local `window` and is evaluated only when the label was found:
// App::reload(label) returns window->reload() or the not-found error.
#define DORVEX_WINDOW_OP(name, call)                                                                         \
    result<> App::name(const std::string& label) {                                                           \
        return flatten(on_window_thread([&]() -> result<> {                                                  \
            auto* window = find(label);                                                                      \
            return window != nullptr ? (call) : missing(label);                                              \
        }));                                                                                                 \
    }

DORVEX_WINDOW_OP(reload, window->reload())
DORVEX_WINDOW_OP(unminimize, window->unminimize())
DORVEX_WINDOW_OP(set_focus, window->set_focus())
DORVEX_WINDOW_OP(destroy, destroy_impl(*window))
#undef DORVEX_WINDOW_OP

result<> App::request_close(const std::string& label) {
    // Success means the request was handled, not that the window closed: the handler may keep it
    // open, and a failed destroy is not passed on.
    return flatten(on_window_thread([&]() -> result<> {
        auto* window = find(label);
        if (window == nullptr) {
            return missing(label);
        }
        handle_close_request(*window);
        return {};
    }));
}

result<> App::navigate(const std::string& label, const std::string& address) {
    return flatten(on_window_thread([&]() -> result<> {
        auto* window = find(label);
        return window != nullptr ? window->navigate(address) : missing(label);
    }));
}

// The permission is checked at each emit against the address the window reports then, so an
// earlier page's right to listen does not carry over to the next.
result<> App::emit(const std::string& label, const std::string& event, const dorvex::json& payload) {
    return flatten(on_window_thread([&]() -> result<> {
        auto* window = find(label);
        if (window == nullptr) {
            return missing(label);
        }
        // Events carry the shell's news; a page that may not listen does not get them.
        if (!admits(label, window->url(), "core:event:allow-listen")) {
            return fail(errc::refused, "the page in \"" + label + "\" may not listen to events");
        }
        return window->emit(event, payload);
    }));
}

result<NavigationOutcome> App::navigate_and_wait(const std::string& label, const std::string& address,
                                                 std::chrono::milliseconds patience) {
    if (m_executor->on_window_thread()) {
        return fail(errc::refused, "a navigation cannot be waited for on the window thread");
    }
    // Shared with the watch, which may be told long after this wait has given up.
    auto promise = std::make_shared<std::promise<NavigationOutcome>>();
    auto future = promise->get_future();
    auto started = flatten(on_window_thread([&]() -> result<> {
        auto* window = find(label);
        if (window == nullptr) {
            return missing(label);
        }
        return window->navigate(address,
                                [promise](NavigationOutcome outcome) { promise->set_value(outcome); });
    }));
    if (!started) {
        return std::unexpected(started.error());
    }
    if (future.wait_for(patience) != std::future_status::ready) {
        return fail(errc::timeout, "the navigation of \"" + label + "\" has not ended");
    }
    try {
        return future.get();
    } catch (const std::future_error&) {
        return fail(errc::gone, "the navigation of \"" + label + "\" was dropped unanswered");
    }
}

// Returns at once. The label is looked up when the work's turn comes, not now, so work for a
// window gone by then is dropped without notice.
void App::with_window(const std::string& label, std::move_only_function<void(WebviewWindow&)> work) {
    m_executor->post([this, label, work = std::move(work)]() mutable {
        if (auto* window = find(label)) {
            work(*window);
        }
    });
}

void App::with_window_after_settling(const std::string& label,
                                     std::move_only_function<void(WebviewWindow&)> work) {
    m_executor->post_after(engine_settle_delay, [this, label, work = std::move(work)]() mutable {
        if (auto* window = find(label)) {
            work(*window);
        }
    });
}

void App::ask_yes_no(const std::string& label, YesNoQuestion question,
                     std::move_only_function<void(YesNoAnswer)> answered) {
    m_executor->post([this, label, question = std::move(question), answered = std::move(answered)]() mutable {
        ask_yes_no_impl(find(label), std::move(question), std::move(answered));
    });
}

result<SaveDialogResult> App::save_dialog(const std::string& label, SaveDialogOptions options) {
    // Waiting here would block the very thread that has to show the dialog, and future.get() would
    // never return.
    if (m_executor->on_window_thread()) {
        return fail(errc::refused, "the save dialog cannot be waited for on the window thread");
    }
    auto promise = std::make_shared<std::promise<SaveDialogResult>>();
    auto future = promise->get_future();
    // The promise is moved into the task and on into the callback, so no reference stays behind
    // here. If either is discarded unanswered, the promise dies with it and future.get() throws,
    // which becomes errc::gone; a copy kept here would make that wait endless.
    m_executor->post([this, label, options = std::move(options), promise = std::move(promise)]() mutable {
        save_dialog_impl(find(label), std::move(options),
                         [promise = std::move(promise)](SaveDialogResult chosen) mutable {
                             promise->set_value(std::move(chosen));
                         });
    });
    try {
        return future.get();
    } catch (const std::future_error&) {
        return fail(errc::gone, "the save dialog could not be shown");
    }
}

void App::exit(int code) {
    m_executor->post([this, code] { exit_impl(code); });
}

void App::restart() {
    m_executor->post([this] {
        m_restart_requested = true;
        restart_impl();
    });
}

// Null for an unknown label. The pointer is borrowed from m_windows and must not be kept, as
// window_gone may give the window away.
WebviewWindow* App::find(const std::string& label) {
    const auto found = m_windows.find(label);
    return found == m_windows.end() ? nullptr : found->second.get();
}

Decision App::dispatch_window_event(const WindowEvent& event) {
    if (!m_window_event_handler) {
        return Decision::allow;
    }
    try {
        return m_window_event_handler(*this, event);
    } catch (...) {
        // A handler that cannot decide does not keep the window from closing.
        report_dropped_error("the window-event handler");
        return Decision::allow;
    }
}

WebviewWindow& App::adopt_and_prepare(std::unique_ptr<WebviewWindow> window) {
    auto& adopted = *window;
    const auto label = adopted.label();
    m_windows[label] = std::move(window);
    std::erase(m_creation_order, label);
    m_creation_order.push_back(label);
    if (adopted.options().on_created) {
        try {
            adopted.options().on_created(adopted);
        } catch (...) {
            // The window stands without what the hook failed to set up.
            report_dropped_error("the window-created hook");
        }
    }
    return adopted;
}

std::optional<WindowOptions> App::accept_new_window(const WebviewWindow& opener,
                                                    const NewWindowRequest& request) {
    if (!opener.options().on_new_window) {
        return std::nullopt; // windows without a new-window rule open nothing
    }
    std::optional<WindowOptions> options;
    try {
        options = opener.options().on_new_window(request);
    } catch (...) {
        report_dropped_error("the new-window rule");
        return std::nullopt;
    }
    if (!options || options->label.empty() || find(options->label) != nullptr) {
        return std::nullopt;
    }
    options->url.clear();
    return options;
}

void App::handle_close_request(WebviewWindow& window) {
    if (dispatch_window_event({WindowEvent::Kind::close_requested, window.label()}) == Decision::allow) {
        // The handler may have destroyed the window itself meanwhile.
        if (auto* still = find(window.label()); still == &window) {
            (void)destroy_impl(window);
        }
    }
}

std::unique_ptr<WebviewWindow> App::window_gone(const std::string& label) {
    const auto found = m_windows.find(label);
    if (found == m_windows.end()) {
        return nullptr;
    }
    auto window = std::move(found->second);
    m_windows.erase(found);
    std::erase(m_creation_order, label);
    // A navigation still watched ends with the window, not whenever the backend drops the object.
    window->navigation_lost();
    dispatch_window_event({WindowEvent::Kind::destroyed, label});
    return window;
}

void App::destroy_all_windows() {
    // Destroying one window may make the handler destroy another: each round takes the newest
    // window still there.
    while (!m_creation_order.empty()) {
        const auto label = m_creation_order.back();
        auto* window = find(label);
        if (window == nullptr) {
            std::erase(m_creation_order, label);
            continue;
        }
        const auto before = m_creation_order.size();
        (void)destroy_impl(*window);
        // Both tests are needed: if the handler opens a window "b" while "a" of 3 windows is
        // destroyed, the count is 3 again, but find("a") is null and the loop rightly goes on.
        if (m_creation_order.size() == before && find(label) == window) {
            // A backend that could not destroy it reports nothing more: stop rather than loop.
            break;
        }
    }
}

} // namespace dorvex::runtime
