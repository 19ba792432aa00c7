// The contract's cases on the testing backend: pages are the test's own calls, made as the engine
// would attest them.

#include "../contract/backend_driver.hpp"
#include "../contract/contract_cases.hpp"
#include "base/url.hpp"
#include "runtime/testing/test_app.hpp"

#include <map>

namespace dorvex::runtime::contract {
namespace {

class TestingDriver final : public BackendDriver {
public:
    App& app() override { return *m_app; }

    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) override {
        return m_app->pump_until(done, timeout);
    }
    void pump_for(std::chrono::milliseconds time) override {
        (void)m_app->pump_until([] { return false; }, time);
    }
    bool wait_for_page(const std::string& label, const std::string& address) override {
        return m_app->pump_until([&] {
            auto* window = m_app->window(label);
            return window != nullptr && window->current_url == address;
        });
    }
    result<Answer> call_from_page(const std::string& label, const std::string& command) override {
        return m_app->call(label, origin_of(label), command);
    }
    result<Answer> call_from_frame(const std::string& label) override {
        return m_app->call(label, origin_of(label), contract_command, dorvex::json::object(), false);
    }
    result<> listen(const std::string& label, const std::string& event) override {
        auto* window = m_app->window(label);
        if (window == nullptr) {
            return fail(errc::not_found, "no window " + label);
        }
        // What reached the page from now on, for this document only.
        m_listening[label] = {event, window->events.size(), window->navigations.size()};
        return {};
    }
    result<std::vector<dorvex::json>> received(const std::string& label) override {
        auto* window = m_app->window(label);
        const auto found = m_listening.find(label);
        if (window == nullptr || found == m_listening.end()) {
            return fail(errc::not_found, "nothing listens in " + label);
        }
        if (window->navigations.size() != found->second.document) {
            return std::vector<dorvex::json>{}; // another document, whose listeners were not started
        }
        std::vector<dorvex::json> got;
        for (auto i = found->second.from; i < window->events.size(); ++i) {
            if (window->events[i].event == found->second.event) {
                got.push_back(window->events[i].payload);
            }
        }
        return got;
    }
    bool context_menus_shown(const std::string& label) override {
        auto* window = m_app->window(label);
        return window != nullptr && window->context_menus;
    }
    void press_close(const std::string& label) override { (void)m_app->user_close(label); }

private:
    struct Listening {
        std::string event;
        std::size_t from = 0;
        std::size_t document = 0;
    };

    std::string origin_of(const std::string& label) {
        auto* window = m_app->window(label);
        const auto parsed = url::parse(window != nullptr ? window->current_url : "");
        // The cases' pages are served on default ports, which an origin leaves out.
        return parsed && parsed->has_origin() ? parsed->scheme + "://" + parsed->host : std::string();
    }

    std::unique_ptr<testing::TestApp> m_app = testing::make_test_app();
    std::map<std::string, Listening> m_listening;
};

} // namespace

std::unique_ptr<BackendDriver> make_driver() {
    return std::make_unique<TestingDriver>();
}

INSTANTIATE_TEST_SUITE_P(Testing, Contract, ::testing::ValuesIn(contract_cases()), case_name);

} // namespace dorvex::runtime::contract
