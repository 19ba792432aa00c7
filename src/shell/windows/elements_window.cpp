#include "shell/windows/elements_window.hpp"

#include "runtime/app.hpp"
#include "shell/core/context.hpp"
#include "shell/core/product.hpp"
#include "shell/nav/address_rules.hpp"
#include "shell/nav/navigation_rules.hpp"
#include "shell/windows/page_recovery.hpp"

#include <memory>

namespace dorvex::shell {
namespace {

std::chrono::steady_clock::time_point monotonic_now(const ShellContext& context) {
    return context.services.clock.monotonic_now();
}

} // namespace

std::optional<runtime::WindowOptions> open_elements_window(ShellContext& context, runtime::App& app,
                                                           const runtime::NewWindowRequest& request) {
    if (!same_origin(context.server_origin, request.url)) {
        return std::nullopt;
    }
    // One element library window at most: a second request brings the existing one forward and
    // leaves its page as it is.
    if (app.exists("elements")) {
        (void)app.unminimize("elements");
        (void)app.set_focus("elements");
        return std::nullopt;
    }
    runtime::WindowOptions options;
    options.label = "elements";
    options.url = "about:blank";
    options.title = product_name();
    options.inner_size = request.size.value_or(runtime::Size{1280, 800});
    options.position = request.position;
    options.maximized = false;
    options.decorated = true;
    options.background = {28, 25, 23, 255};
    options.autofill = false;
    options.shell_handles_drops = false;
    options.on_navigation = [&context](const std::string& address) {
        return elements_navigation_rule(context.server_origin, address);
    };
    options.on_frame_navigation = [](const std::string& address) { return frame_navigation_rule(address); };
    options.on_page_load = [&context](runtime::LoadPhase phase, const std::string&) {
        elements_page_loaded(context.unsaved, phase);
    };
    options.on_created = [&context, &app](runtime::WebviewWindow& window) {
        prepare_webview(context, app, window);
    };
    return options;
}

void prepare_webview(ShellContext& context, runtime::App& app, runtime::WebviewWindow& window) {
    window.set_context_menus_enabled(false);
    // An engine without the switch has no browser accelerator keys to turn off.
    (void)window.set_accelerator_keys_enabled(false);

    const std::string label = window.label();
    // The crash memory lives with the handler, which the window thread alone calls.
    auto last_reload = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    window.set_renderer_exit_handler(
        [&context, &app, &window, label, last_reload](runtime::RendererExit kind) {
            const auto now = monotonic_now(context);
            switch (crash_decision(kind, *last_reload, now)) {
            case CrashAction::ignore:
                return;
            case CrashAction::recover:
                recover_page(context, app, label);
                return;
            case CrashAction::reload:
                *last_reload = now;
                // The shell's own local page comes back through the gate like any request of the
                // shell's; a server page needs no permission.
                if (label == "main" && context.sign_in_gate) {
                    context.sign_in_gate->shell_reloads();
                }
                (void)window.reload();
                return;
            }
        });
    window.set_load_failure_handler([&context, &app, label](const runtime::LoadFailure& failure) {
        if (is_page_failure(failure)) {
            recover_page(context, app, label);
        }
    });
}

} // namespace dorvex::shell
