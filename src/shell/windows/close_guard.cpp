/*
 * Decides what happens when a window is asked to close or has gone. The unsaved-work state in the
 * context picks the action, and this code carries it out: let the window close, block quietly, put
 * the question to the page, or ask the user in a dialog. Both questions block the current request,
 * because their answers come later.
 */
#include "shell/windows/close_guard.hpp"

#include "runtime/app.hpp"
#include "shell/core/context.hpp"
#include "shell/core/product.hpp"

namespace dorvex::shell {
namespace {

// The platform clock; tests give their own to step over the page's answer time.
monotonic_time monotonic_now(const ShellContext& context) {
    return context.services.clock.monotonic_now();
}

runtime::Decision on_close_requested(ShellContext& context, runtime::App& app, const std::string& label) {
    auto step = context.unsaved.close_requested(label, monotonic_now(context));
    switch (step.action) {
    case CloseAction::close:
        return runtime::Decision::allow;
    case CloseAction::swallow:
        return runtime::Decision::block;
    case CloseAction::ask_page: {
        json payload = json::array();
        for (auto& item : step.items) {
            payload.push_back(std::move(item));
        }
        // A page that cannot hear the question cannot answer it: the next close request starts over.
        if (!app.emit(label, "shell:unsaved-close", payload)) {
            context.unsaved.clear_pending();
        }
        return runtime::Decision::block;
    }
    case CloseAction::ask_user:
        // The answer may arrive after this function has returned, so the label is captured by
        // value, while context and app must outlive the dialog. The pending state is cleared for
        // either answer, so after a refusal the next close request is judged afresh.
        app.ask_yes_no(label, {product_name(), std::move(step.message)},
                       [&context, &app, label](runtime::YesNoAnswer answer) {
                           context.unsaved.clear_pending();
                           if (answer == runtime::YesNoAnswer::yes) {
                               (void)app.destroy(label);
                           }
                       });
        return runtime::Decision::block;
    }
    return runtime::Decision::allow;
}

} // namespace

runtime::Decision on_window_event(ShellContext& context, runtime::App& app,
                                  const runtime::WindowEvent& event) {
    if (event.kind == runtime::WindowEvent::Kind::close_requested) {
        return on_close_requested(context, app, event.label);
    }
    // Any event other than a close request is handled as the end of the window.
    context.unsaved.forget_webview(event.label);
    if (event.label == "main") {
        app.exit(0);
    }
    return runtime::Decision::allow;
}

} // namespace dorvex::shell
