/*
 * Answers with a JSON object holding the configured version and the device name, which is asked of
 * the platform on each call.
 */
#include "shell/commands/info_command.hpp"

#include "platform/services.hpp"
#include "shell/core/context.hpp"

namespace dorvex::shell {

CommandOutcome shell_info(ShellContext& context, runtime::App& /*app*/, const runtime::Invocation& /*call*/,
                          Arguments& /*args*/) {
    json out;
    out["version"] = context.config.version;
    out["deviceName"] = platform::device_name();
    return out;
}

} // namespace dorvex::shell
