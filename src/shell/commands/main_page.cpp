#include "shell/commands/main_page.hpp"

#include "base/url.hpp"
#include "runtime/app.hpp"
#include "shell/core/context.hpp"

namespace dorvex::shell {

CommandOutcome open_server_ui(ShellContext& context, runtime::App& app, const std::string& ticket) {
    if (!context.update_gate.try_sign_in()) {
        return std::unexpected(command_error(code_updating));
    }
    // The ticket is the server's own text and goes back to it exactly as received: encoded, so that
    // characters such as "&", "#" or a space stay inside the value.
    const std::string address = context.server_origin + "/auth/ticket?t=" + percent_encode(ticket);
    if (!url::parse(address)) {
        return std::unexpected(command_error(code_unknown));
    }
    if (!app.exists("main") || !app.navigate("main", address)) {
        return std::unexpected(command_error(code_unknown));
    }
    return json(nullptr);
}

CommandOutcome show_sign_in_page(ShellContext& context, runtime::App& app) {
    const std::string address = context.sign_in_page ? context.sign_in_page->get() : std::string();
    if (!app.exists("main") || !context.sign_in_gate) {
        return std::unexpected(command_error(code_unknown));
    }
    // Recorded before the navigation is asked for, so that the navigation rule always sees it.
    context.sign_in_gate->shell_requests(address);
    if (!app.navigate("main", address)) {
        return std::unexpected(command_error(code_unknown));
    }
    return json(nullptr);
}

CommandOutcome shell_show_sign_in(ShellContext& context, runtime::App& app, const runtime::Invocation&,
                                  Arguments&) {
    // The element library window goes without a close question: the user asked to leave.
    if (app.exists("elements")) {
        (void)app.destroy("elements");
    }
    return show_sign_in_page(context, app);
}

} // namespace dorvex::shell
