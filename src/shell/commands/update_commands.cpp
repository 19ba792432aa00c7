#include "shell/commands/update_commands.hpp"

#include "runtime/app.hpp"
#include "shell/commands/update_task.hpp"
#include "shell/core/context.hpp"

namespace dorvex::shell {

CommandOutcome shell_update_state(ShellContext& context, runtime::App&, const runtime::Invocation&,
                                  Arguments&) {
    return context.update_gate.snapshot().to_json();
}

// The task is neither awaited nor cancelled: it ends by itself, in "none" at the latest.
void start_update_task(ShellContext& context, runtime::App& app) {
    app.executor().spawn([&context, &app] { run_update_task(context, app, build_program_updater(context)); });
}

} // namespace dorvex::shell
