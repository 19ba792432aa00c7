#include "shell/commands/main_page.hpp"

#include "base/url.hpp"
#include "runtime/app.hpp"
#include "shell/core/context.hpp"
#include "shell/core/product.hpp"

namespace dorvex::shell {

CommandOutcome open_server_ui(ShellContext& context, runtime::App& app, const std::string& ticket) {
    if (!context.update_gate.try_sign_in()) {
        return std::unexpected(command_error(code_updating));
    }
    // The ticket is the server's own text and goes back to it exactly as received: encoded, so that
    // characters such as "&", "#" or a space stay inside the value.
    const std::string address = context.server_origin + "/auth/ticket?t=" + percent_encode(ticket);
    if (!url::parse(address)) {
        context.update_gate.finish_sign_in(false);
        return std::unexpected(command_error(code_unknown));
    }
    // The page hears of success only when the window has really left it: a navigation that the
    // engine drops, refuses or gives up would otherwise leave a page that believes it is on its way.
    // The update gate hears the same: only a committed page of the server counts as entering it.
    const auto outcome = app.navigate_and_wait(main_window_label, address, context.config.server_ui_patience);
    const bool committed = outcome && *outcome == runtime::NavigationOutcome::committed;
    context.update_gate.finish_sign_in(committed);
    if (!committed) {
        return std::unexpected(command_error(code_unknown));
    }
    return json(nullptr);
}

CommandOutcome show_sign_in_page(ShellContext& context, runtime::App& app) {
    const std::string address = context.sign_in_page ? context.sign_in_page->get() : std::string();
    if (!app.exists(main_window_label) || !context.sign_in_gate) {
        return std::unexpected(command_error(code_unknown));
    }
    // Recorded before the navigation is asked for, so that the navigation rule always sees it.
    context.sign_in_gate->shell_requests(address);
    if (!app.navigate(main_window_label, address)) {
        return std::unexpected(command_error(code_unknown));
    }
    return json(nullptr);
}

CommandOutcome shell_show_sign_in(ShellContext& context, runtime::App& app, const runtime::Invocation&,
                                  Arguments&) {
    // The element library window goes without a close question: the user asked to leave.
    if (app.exists(elements_window_label)) {
        (void)app.destroy(elements_window_label);
    }
    return show_sign_in_page(context, app);
}

} // namespace dorvex::shell
