#include "shell/app/startup.hpp"

#include "base/url.hpp"
#include "runtime/app.hpp"
#include "shell/commands/capabilities.hpp"
#include "shell/commands/command_table.hpp"
#include "shell/commands/update_commands.hpp"
#include "shell/core/command_error.hpp"
#include "shell/core/context.hpp"
#include "shell/core/product.hpp"
#include "shell/nav/address_rules.hpp"
#include "shell/windows/close_guard.hpp"
#include "shell/windows/main_window.hpp"

namespace dorvex::shell {

result<> assemble(ShellContext& context, runtime::App& app) {
    // A call that fails inside the runtime reaches the page as the catalogue's generic error.
    app.set_app_options(
        {.internal_error = CommandError{}.to_json(), .window_icon = std::string(window_icon_path)});
    app.set_window_event_handler([&context](runtime::App& a, const runtime::WindowEvent& event) {
        return on_window_event(context, a, event);
    });
    app.set_command_handler(make_command_handler(context));
    return app.add_capability(local_capability());
}

result<> setup(ShellContext& context, runtime::App& app) {
    context.server_origin = server_origin_from(context.config.server_origin_setting);
    // The origin must be set before this, since both server capabilities build their address
    // pattern from it.
    if (auto added = app.add_capability(server_capability(context.server_origin)); !added) {
        return added;
    }
    if (auto added = app.add_capability(server_elements_capability(context.server_origin)); !added) {
        return added;
    }
    const auto page = url::parse(sign_in_page_url());
    if (!page) {
        return std::unexpected(page.error());
    }
    // The page and the gate get the same parsed text, so they agree on the address's spelling.
    context.sign_in_page = std::make_unique<SignInPage>(page->text);
    context.sign_in_gate = std::make_shared<SignInGate>();
    // The first page is the shell's own request like any later way back to it.
    context.sign_in_gate->shell_requests(page->text);
    if (auto created = app.create_window(main_window_options(context, app)); !created) {
        return created;
    }
    // Reached only when the window exists: each failure above returns first and starts no update
    // task.
    start_update_task(context, app);
    return {};
}

std::string fatal_message(const std::string& product, const std::string& error_text) {
    return "error while running " + product + ": " + error_text;
}

} // namespace dorvex::shell
