#pragma once

#include "shell/core/command.hpp"

#include <string>

namespace dorvex::runtime {
class App;
}

namespace dorvex::shell {

struct ShellContext;

// From the sign-in page to the server's interface with the ticket the server issued: refused with
// "shell.updating" while an installer is being started. Succeeds only once the main window has left
// the sign-in page for the server's document; a navigation that is lost (or still pending after the
// configured patience) fails with "error.unknown", so that the page can say so. The ticket is never sent a
// second time from here: the server may have taken it, and the user signs in anew. Waits for the
// window thread, so it runs off it, like the commands' tasks.
[[nodiscard]] CommandOutcome open_server_ui(ShellContext& context, runtime::App& app,
                                            const std::string& ticket);

// Back from the server's interface to the sign-in page as it was last loaded.
[[nodiscard]] CommandOutcome show_sign_in_page(ShellContext& context, runtime::App& app);

// The command: leaves the server's interface for the sign-in page; the element library window closes
// without a close question.
CommandOutcome shell_show_sign_in(ShellContext& context, runtime::App& app, const runtime::Invocation& call,
                                  Arguments& args);

} // namespace dorvex::shell
