#include "shell/app/startup.hpp"

#include "base/url.hpp"
#include "runtime/app.hpp"
#include "runtime/asset_origin.hpp"
#include "shell/app/commands.hpp"
#include "shell/app/context.hpp"
#include "shell/app/product.hpp"
#include "shell/elements/elements_window.hpp"
#include "shell/nav/address_rules.hpp"
#include "shell/nav/navigation_rules.hpp"
#include "shell/unsaved/unsaved_commands.hpp"
#include "shell/update/update_commands.hpp"

namespace dorvex::shell {

using runtime::Capability;
using runtime::PageScope;

Capability local_capability() {
    return {"local-sign-in",
            {"main"},
            PageScope::local,
            {},
            {"core:default", "core:window:allow-start-dragging", "core:window:allow-minimize",
             "core:window:allow-toggle-maximize", "core:window:allow-close", "allow-shell-info",
             "allow-shell-login", "allow-shell-login-saved", "allow-shell-saved-login",
             "allow-shell-server-status", "allow-shell-update-state"}};
}

namespace {

Capability server_capability(const std::string& origin) {
    return {"server",
            {"main"},
            PageScope::remote,
            {origin + "/*"},
            {"core:default", "core:window:allow-start-dragging", "core:window:allow-minimize",
             "core:window:allow-toggle-maximize", "core:window:allow-close", "allow-shell-save-files",
             "allow-shell-show-sign-in", "allow-shell-set-unsaved", "allow-shell-close-answer",
             "allow-shell-unsaved-items"}};
}

Capability server_elements_capability(const std::string& origin) {
    return {"server-elements",
            {"elements"},
            PageScope::remote,
            {origin + "/*"},
            {"allow-shell-save-files", "allow-shell-show-sign-in", "allow-shell-set-unsaved",
             "allow-shell-close-answer", "allow-shell-unsaved-items", "core:event:allow-listen",
             "core:event:allow-unlisten"}};
}

} // namespace

std::string sign_in_page_url() {
    return runtime::local_asset_url(sign_in_page_path);
}

result<> assemble(ShellContext& context, runtime::App& app) {
    // A call that fails inside the runtime reaches the page as the catalogue's generic error.
    app.set_app_options({.internal_error = CommandError{}.to_json()});
    app.set_window_event_handler([&context](runtime::App& a, const runtime::WindowEvent& event) {
        return on_window_event(context, a, event);
    });
    app.set_command_handler(make_command_handler(context));
    return app.add_capability(local_capability());
}

runtime::WindowOptions main_window_options(ShellContext& context, runtime::App& app) {
    runtime::WindowOptions options;
    options.label = "main";
    options.url = sign_in_page_url();
    options.title = product_name();
    options.inner_size = {1280, 800};
    options.maximized = true;
    options.decorated = false;
    options.background = {28, 25, 23, 255};
    options.autofill = false;
    options.shell_handles_drops = true;
    const auto gate = context.sign_in_gate;
    options.on_navigation = [&context, gate](const std::string& address) {
        return main_navigation_rule(context.server_origin, *gate, address);
    };
    options.on_frame_navigation = [](const std::string& address) { return frame_navigation_rule(address); };
    options.on_page_load = [&context, gate](runtime::LoadPhase phase, const std::string& address) {
        main_page_loaded(context.server_origin, *gate, context.sign_in_page.get(), context.unsaved, phase,
                         address);
    };
    options.on_new_window = [&context, &app](const runtime::NewWindowRequest& request) {
        return open_elements_window(context, app, request);
    };
    options.on_created = [&context, &app](runtime::WebviewWindow& window) {
        prepare_webview(context, app, window);
    };
    return options;
}

result<> setup(ShellContext& context, runtime::App& app) {
    context.server_origin = server_origin_from(context.config.server_origin_setting);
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
    context.sign_in_page = std::make_unique<SignInPage>(page->text);
    context.sign_in_gate = std::make_shared<SignInGate>();
    // The first page is the shell's own request like any later way back to it.
    context.sign_in_gate->shell_requests(page->text);
    if (auto created = app.create_window(main_window_options(context, app)); !created) {
        return created;
    }
    start_update_task(context, app);
    return {};
}

std::string fatal_message(const std::string& product, const std::string& error_text) {
    return "error while running " + product + ": " + error_text;
}

} // namespace dorvex::shell
