// The backend contract written in include/runtime, as one table of cases that every backend's
// driver runs (see backend_driver.hpp for adding one).

#include "contract_cases.hpp"

#include "backend_driver.hpp"
#include "runtime/asset_origin.hpp"
#include "runtime/capability.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace dorvex::runtime::contract {
namespace {

// A frame that tries the bridge from its own document the only way a frame can (it has no bridge
// object) and hands the answer to its parent.
constexpr const char* probe_page = R"(<!doctype html><script>
document.addEventListener("dorvex:answer", (e) => parent.postMessage(String(e.detail), "*"));
document.dispatchEvent(new CustomEvent("dorvex:call", { detail: JSON.stringify({ id: 1,
  body: JSON.stringify({ kind: "invoke", cmd: "contract_cmd", args: {} }) }) }));
</script>)";

struct Call {
    std::string label;
    std::string origin;
};

// What every case starts from: the local pages, a capability for the window "main" on them, and a
// command handler that records who called.
class Fixture {
public:
    explicit Fixture(BackendDriver& driver) : m_driver(driver) {
        auto& app = driver.app();
        app.set_assets([](std::string_view path) -> std::optional<Asset> {
            if (path == "/index.html" || path == "/other.html") {
                return Asset{"<!doctype html><title>contract</title><body></body>", "text/html"};
            }
            if (path == "/probe.html") {
                return Asset{probe_page, "text/html"};
            }
            return std::nullopt;
        });
        EXPECT_TRUE(app.add_capability(
            {"local",
             {"main"},
             PageScope::local,
             {},
             {"core:default", "core:event:allow-listen", allow_permission(contract_command)}}));
        app.set_command_handler([this](App&, Invocation& call, Responder& responder) {
            calls.push_back({call.label, call.origin});
            responder.resolve(dorvex::json{{"label", call.label}});
            return true;
        });
    }

    // Opens "main" on a local page and waits for it.
    bool open_main(WindowOptions options = {}) {
        options.label = "main";
        options.url = page("/index.html");
        return m_driver.app().create_window(std::move(options)) &&
               m_driver.wait_for_page("main", page("/index.html"));
    }

    static std::string page(std::string_view path) { return local_asset_url(path); }

    std::vector<Call> calls;

private:
    BackendDriver& m_driver;
};

void calls_carry_the_attested_window_and_origin(BackendDriver& driver) {
    Fixture fixture(driver);
    ASSERT_TRUE(fixture.open_main());
    const auto answer = driver.call_from_page("main", contract_command);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_TRUE(answer->ok) << answer->value.dump();
    EXPECT_EQ(answer->value, (dorvex::json{{"label", "main"}}));
    ASSERT_EQ(fixture.calls.size(), 1u);
    EXPECT_EQ(fixture.calls[0].label, "main");
    EXPECT_EQ(fixture.calls[0].origin, asset_origin);

    // A command no capability grants is refused before it reaches the handler.
    const auto refused = driver.call_from_page("main", "not_granted");
    ASSERT_TRUE(refused) << refused.error().message;
    EXPECT_FALSE(refused->ok);
    EXPECT_EQ(fixture.calls.size(), 1u);
}

void calls_from_frames_are_refused(BackendDriver& driver) {
    Fixture fixture(driver);
    ASSERT_TRUE(fixture.open_main());
    const auto answer = driver.call_from_frame("main");
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_FALSE(answer->ok) << answer->value.dump();
    EXPECT_TRUE(fixture.calls.empty());
}

void events_reach_only_the_document_they_were_sent_to(BackendDriver& driver) {
    Fixture fixture(driver);
    ASSERT_TRUE(fixture.open_main());
    // Sent while the next page is on its way: it was for the page that is leaving, and the next
    // page never gets it; what is sent once that page is there reaches its listener.
    ASSERT_TRUE(driver.app().navigate("main", Fixture::page("/other.html")));
    ASSERT_TRUE(driver.app().emit("main", "contract:event", dorvex::json{{"n", 1}}));
    ASSERT_TRUE(driver.wait_for_page("main", Fixture::page("/other.html")));
    ASSERT_TRUE(driver.listen("main", "contract:event"));
    ASSERT_TRUE(driver.app().emit("main", "contract:event", dorvex::json{{"n", 2}}));
    std::vector<dorvex::json> got;
    ASSERT_TRUE(driver.pump_until([&] {
        auto now = driver.received("main");
        got = now ? *now : std::vector<dorvex::json>{};
        return !got.empty();
    }));
    driver.pump_for(200ms);
    const auto all = driver.received("main");
    ASSERT_TRUE(all) << all.error().message;
    EXPECT_EQ(*all, (std::vector<dorvex::json>{dorvex::json{{"n", 2}}}));
}

void context_menus_show_until_turned_off(BackendDriver& driver) {
    Fixture fixture(driver);
    ASSERT_TRUE(fixture.open_main());
    EXPECT_TRUE(driver.context_menus_shown("main"));
    bool done = false;
    driver.app().with_window("main", [&](WebviewWindow& window) {
        window.set_context_menus_enabled(false);
        done = true;
    });
    ASSERT_TRUE(driver.pump_until([&] { return done; }));
    EXPECT_FALSE(driver.context_menus_shown("main"));
}

void closes_go_through_the_handler_and_the_window_goes_once(BackendDriver& driver) {
    Fixture fixture(driver);
    std::vector<std::pair<WindowEvent::Kind, std::string>> events;
    bool hold = true;
    driver.app().set_window_event_handler([&](App&, const WindowEvent& event) {
        events.emplace_back(event.kind, event.label);
        return event.kind == WindowEvent::Kind::close_requested && hold ? Decision::block : Decision::allow;
    });
    ASSERT_TRUE(fixture.open_main());
    driver.press_close("main");
    driver.pump_for(100ms);
    EXPECT_TRUE(driver.app().exists("main"));
    hold = false;
    driver.press_close("main");
    ASSERT_TRUE(driver.pump_until([&] { return !driver.app().exists("main"); }));
    using Kind = WindowEvent::Kind;
    EXPECT_EQ(events, (std::vector<std::pair<Kind, std::string>>{{Kind::close_requested, "main"},
                                                                 {Kind::close_requested, "main"},
                                                                 {Kind::destroyed, "main"}}));
}

const ContractCase cases[] = {
    {"CallsCarryTheAttestedWindowAndOrigin", calls_carry_the_attested_window_and_origin},
    {"CallsFromFramesAreRefused", calls_from_frames_are_refused},
    {"EventsReachOnlyTheDocumentTheyWereSentTo", events_reach_only_the_document_they_were_sent_to},
    {"ContextMenusShowUntilTurnedOff", context_menus_show_until_turned_off},
    {"ClosesGoThroughTheHandlerAndTheWindowGoesOnce", closes_go_through_the_handler_and_the_window_goes_once},
};

} // namespace

std::vector<ContractCase> contract_cases() {
    return {std::begin(cases), std::end(cases)};
}

void PrintTo(const ContractCase& contract_case, std::ostream* out) {
    *out << contract_case.name;
}

std::string case_name(const ::testing::TestParamInfo<ContractCase>& param) {
    return param.param.name;
}

TEST_P(Contract, Holds) {
    auto driver = make_driver();
    if (driver == nullptr) {
        GTEST_SKIP() << "this backend cannot run here";
    }
    GetParam().run(*driver);
}

} // namespace dorvex::runtime::contract
