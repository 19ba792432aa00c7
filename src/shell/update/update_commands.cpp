#include "shell/update/update_commands.hpp"

#include "runtime/app.hpp"
#include "shell/app/context.hpp"

namespace dorvex::shell {

CommandOutcome shell_update_state(ShellContext& context, runtime::App&, const runtime::Invocation&) {
    return context.update_gate.snapshot().to_json();
}

// FIXME: no update check yet; the sign-in page sees "none" and stops polling.
void start_update_task(ShellContext& context, runtime::App& app) {
    app.executor().spawn([&context] { context.update_gate.finish_check_without_update(); });
}

} // namespace dorvex::shell
