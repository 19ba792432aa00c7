#include "shell/windows/main_window.hpp"

#include "runtime/app.hpp"
#include "shell/core/context.hpp"
#include "shell/core/product.hpp"
#include "shell/nav/navigation_rules.hpp"
#include "shell/windows/elements_window.hpp"

namespace dorvex::shell {

runtime::WindowOptions main_window_options(ShellContext& context, runtime::App& app) {
    runtime::WindowOptions options;
    options.label = main_window_label;
    options.url = sign_in_page_url();
    options.title = product_name();
    options.inner_size = {1280, 800};
    options.maximized = true;
    options.decorated = false;
    options.background = brand_background;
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
    options.shows_own_local_page = [gate] { return gate->on_own_local_page(); };
    options.on_new_window = [&context, &app](const runtime::NewWindowRequest& request) {
        return open_elements_window(context, app, request);
    };
    options.on_created = [&context, &app](runtime::WebviewWindow& window) {
        prepare_webview(context, app, window);
    };
    return options;
}

} // namespace dorvex::shell
