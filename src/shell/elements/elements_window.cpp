#include "shell/elements/elements_window.hpp"

#include "runtime/app.hpp"
#include "shell/app/context.hpp"
#include "shell/nav/hand_over.hpp"

// FIXME: the element library window and page recovery are not in yet; new windows are refused.

namespace dorvex::shell {

std::optional<runtime::WindowOptions> open_elements_window(ShellContext&, runtime::App&,
                                                           const runtime::NewWindowRequest&) {
    return std::nullopt;
}

void prepare_webview(ShellContext&, runtime::App&, runtime::WebviewWindow& window) {
    window.set_context_menus_enabled(false);
    window.set_accelerator_keys_enabled(false);
}

CommandOutcome shell_show_sign_in(ShellContext& context, runtime::App& app, const runtime::Invocation&) {
    if (app.exists("elements")) {
        (void)app.destroy("elements");
    }
    return show_sign_in_page(context, app);
}

} // namespace dorvex::shell
