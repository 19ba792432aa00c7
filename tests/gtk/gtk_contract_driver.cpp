// The contract's cases on the GTK backend and the real engine: pages are driven by script in
// their own page world, the window manager's close by a delete event.

#include "../contract/backend_driver.hpp"
#include "../contract/contract_cases.hpp"
#include "gtk_test_support.hpp"

namespace dorvex::runtime::contract {
namespace {

namespace gt = gtk::testing;

// The page's promise, as the page's own script sees it.
result<Answer> answer_from(const result<dorvex::json>& got) {
    if (!got) {
        return std::unexpected(got.error());
    }
    if (got->contains("ok")) {
        return Answer{true, (*got)["ok"]};
    }
    return Answer{false, got->value("refused", dorvex::json())};
}

class GtkDriver final : public BackendDriver {
public:
    explicit GtkDriver(std::unique_ptr<gtk::GtkApp> app) : m_app(std::move(app)) {}

    App& app() override { return *m_app; }

    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) override {
        return gt::pump_until(done, timeout);
    }
    void pump_for(std::chrono::milliseconds time) override { gt::pump_for(time); }
    bool wait_for_page(const std::string& label, const std::string& address) override {
        return gt::wait_for_page(*m_app, label, address);
    }
    result<Answer> call_from_page(const std::string& label, const std::string& command) override {
        return answer_from(gt::evaluate(*m_app, label,
                                        "try { return { ok: await window.dorvexShell.invoke('" + command +
                                            "', {}) }; } catch (e) { return { refused: String(e) }; }"));
    }
    result<Answer> call_from_frame(const std::string& label) override {
        // The probe page reports the raw answer envelope its document got.
        const auto report = gt::evaluate(*m_app, label, R"(
            const report = new Promise((resolve) => window.addEventListener("message", (e) => resolve(JSON.parse(e.data))));
            const frame = document.createElement("iframe");
            frame.src = "/probe.html";
            document.body.appendChild(frame);
            return await report;)");
        if (!report) {
            return std::unexpected(report.error());
        }
        const auto& envelope = (*report)["answer"];
        return Answer{envelope.value("ok", false), envelope.value("value", dorvex::json())};
    }
    result<> listen(const std::string& label, const std::string& event) override {
        const auto done = gt::evaluate(*m_app, label,
                                       "window.contractReceived = [];"
                                       "window.dorvexShell.listen('" +
                                           event +
                                           "', (payload) => window.contractReceived.push(payload));"
                                           "return true;");
        if (!done) {
            return std::unexpected(done.error());
        }
        return {};
    }
    result<std::vector<dorvex::json>> received(const std::string& label) override {
        const auto got = gt::evaluate(*m_app, label, "return window.contractReceived ?? [];");
        if (!got) {
            return std::unexpected(got.error());
        }
        return got->get<std::vector<dorvex::json>>();
    }
    bool context_menus_shown(const std::string& label) override {
        // The "context-menu" handler lets the engine show its menu exactly when this is true.
        auto* window = gt::window(*m_app, label);
        return window != nullptr && window->context_menus_enabled();
    }
    void press_close(const std::string& label) override {
        auto* window = gt::window(*m_app, label);
        if (window == nullptr) {
            return;
        }
        GdkEvent* request = gdk_event_new(GDK_DELETE);
        request->any.window =
            GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window->native_window()))));
        gtk_main_do_event(request);
        gdk_event_free(request);
    }

private:
    std::unique_ptr<gtk::GtkApp> m_app;
};

} // namespace

std::unique_ptr<BackendDriver> make_driver() {
    auto app = gt::make_app();
    if (app == nullptr) {
        return nullptr;
    }
    return std::make_unique<GtkDriver>(std::move(app));
}

INSTANTIATE_TEST_SUITE_P(Gtk, Contract, ::testing::ValuesIn(contract_cases()), case_name);

} // namespace dorvex::runtime::contract
