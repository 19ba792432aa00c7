#include "shell/unsaved/unsaved_commands.hpp"

#include "runtime/app.hpp"
#include "shell/app/context.hpp"

// FIXME: the close guard is not in yet: windows close freely and the commands change nothing.

namespace dorvex::shell {

CommandOutcome shell_set_unsaved(ShellContext&, runtime::App&, const runtime::Invocation&) { return json(nullptr); }
CommandOutcome shell_close_answer(ShellContext&, runtime::App&, const runtime::Invocation&) { return json(nullptr); }
CommandOutcome shell_unsaved_items(ShellContext&, runtime::App&, const runtime::Invocation&) {
    return json::array();
}

runtime::Decision on_window_event(ShellContext& context, runtime::App& app, const runtime::WindowEvent& event) {
    if (event.kind == runtime::WindowEvent::Kind::destroyed) {
        context.unsaved.forget_webview(event.label);
        if (event.label == "main") {
            app.exit(0);
        }
    }
    return runtime::Decision::allow;
}

} // namespace dorvex::shell
