// The contract's cases on the WebView2 backend, its engine the double: pages load when the backend
// asks for them, and their calls, frames and listeners are the engine's messages as a page would
// make them.

#include "../contract/backend_driver.hpp"
#include "../contract/contract_cases.hpp"
#include "fake_engine.hpp"
#include "runtime/win32/webview2_app.hpp"

#include <chrono>
#include <map>

namespace dorvex::runtime::contract {
namespace {

using webview2_double::FakeEngine;
using webview2_double::FakeView;
using webview2_double::narrow;

class Webview2Driver final : public BackendDriver {
public:
    Webview2Driver() {
        m_engine.auto_load = true;
        auto made = win32::make_webview2_app({}, m_engine.entry_points());
        if (made) {
            m_app = std::move(*made);
        }
    }

    [[nodiscard]] bool ready() const { return m_app != nullptr; }
    App& app() override { return *m_app; }

    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) override {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            m_engine.settle();
            if (done()) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= until) {
                return false;
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }
    void pump_for(std::chrono::milliseconds time) override {
        (void)pump_until([] { return false; }, time);
    }
    bool wait_for_page(const std::string& label, const std::string& address) override {
        return pump_until(
            [&] {
                auto* view = view_of(label);
                return view != nullptr && narrow(view->source) == address &&
                       m_app->url_of(label).value_or("") == address;
            },
            patience);
    }
    result<Answer> call_from_page(const std::string& label, const std::string& command) override {
        auto* view = view_of(label);
        if (view == nullptr) {
            return fail(errc::not_found, "no view for " + label);
        }
        const auto id = ++m_calls;
        const auto seen = view->posted.size();
        view->message(narrow(view->source), text_of(id, command));
        return answer_to(view->posted, seen, id);
    }
    result<Answer> call_from_frame(const std::string& label) override {
        auto* view = view_of(label);
        if (view == nullptr) {
            return fail(errc::not_found, "no view for " + label);
        }
        auto frame = view->add_frame();
        const auto id = ++m_calls;
        frame->message(local_asset_url("/probe.html"), text_of(id, contract_command));
        return answer_to(frame->posted, 0, id);
    }
    result<> listen(const std::string& label, const std::string& event) override {
        auto* view = view_of(label);
        if (view == nullptr) {
            return fail(errc::not_found, "no view for " + label);
        }
        m_listening[label] = {event, view->posted.size(), view->documents};
        return {};
    }
    result<std::vector<dorvex::json>> received(const std::string& label) override {
        auto* view = view_of(label);
        const auto found = m_listening.find(label);
        if (view == nullptr || found == m_listening.end()) {
            return fail(errc::not_found, "nothing listens in " + label);
        }
        if (view->documents != found->second.document) {
            return std::vector<dorvex::json>{}; // another document, whose listeners were not started
        }
        std::vector<dorvex::json> got;
        for (auto i = found->second.from; i < view->posted.size(); ++i) {
            const auto message = dorvex::json::parse(view->posted[i]);
            if (message.at("kind") != "event") {
                continue;
            }
            const auto detail = dorvex::json::parse(message.at("detail").get<std::string>());
            if (detail.at("event") == found->second.event) {
                got.push_back(detail.at("payload"));
            }
        }
        return got;
    }
    bool context_menus_shown(const std::string& label) override {
        auto* view = view_of(label);
        // The engine's own default, for a view whose switch was never set, is on.
        return view != nullptr && view->settings_state->context_menus.value_or(true);
    }
    void press_close(const std::string& label) override {
        if (auto* controller = controller_of(label)) {
            PostMessageW(controller->parent, WM_CLOSE, 0, 0);
        }
    }

private:
    static constexpr std::chrono::milliseconds patience = 15s;

    struct Listening {
        std::string event;
        std::size_t from = 0;
        std::size_t document = 0;
    };

    static std::string text_of(std::uint64_t id, const std::string& command) {
        return std::to_string(id) + ":" +
               dorvex::json{{"kind", "invoke"}, {"cmd", command}, {"args", dorvex::json::object()}}.dump();
    }

    // The answer with this id among what was posted from `from` on, once it is there.
    result<Answer> answer_to(const std::vector<std::string>& posted, std::size_t from, std::uint64_t id) {
        std::optional<Answer> got;
        (void)pump_until(
            [&] {
                for (auto i = from; i < posted.size() && !got; ++i) {
                    const auto message = dorvex::json::parse(posted[i]);
                    if (message.at("kind") != "answer") {
                        continue;
                    }
                    const auto detail = dorvex::json::parse(message.at("detail").get<std::string>());
                    if (detail.at("id") == id) {
                        got =
                            Answer{detail.at("answer").at("ok").get<bool>(), detail.at("answer").at("value")};
                    }
                }
                return got.has_value();
            },
            patience);
        if (!got) {
            return fail(errc::timeout, "no answer came");
        }
        return *got;
    }

    // The windows' views in the order the app built them; the cases open one window, "main".
    webview2_double::FakeController* controller_of(const std::string& label) {
        if (label != "main" || m_engine.controllers.empty()) {
            return nullptr;
        }
        return m_engine.controllers.front().Get();
    }
    FakeView* view_of(const std::string& label) {
        auto* controller = controller_of(label);
        return controller != nullptr ? controller->view.Get() : nullptr;
    }

    FakeEngine m_engine;
    std::unique_ptr<App> m_app;
    std::map<std::string, Listening> m_listening;
    std::uint64_t m_calls = 0;
};

} // namespace

std::unique_ptr<BackendDriver> make_driver() {
    auto driver = std::make_unique<Webview2Driver>();
    return driver->ready() ? std::move(driver) : nullptr;
}

INSTANTIATE_TEST_SUITE_P(Webview2, Contract, ::testing::ValuesIn(contract_cases()), case_name);

} // namespace dorvex::runtime::contract
