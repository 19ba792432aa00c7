#pragma once

#include "runtime/window.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace dorvex::runtime {
class App;
}

namespace dorvex::shell {

struct ShellContext;

// A renderer that crashes again within this time after a reload is not reloaded again.
inline constexpr std::chrono::seconds crash_window{60};

// Whether a navigation that did not complete counts as a failed page: the network and certificate
// errors that leave nothing useful on screen (not an unknown error, a client certificate problem
// or a cancelled navigation), or any server error status (above 499).
[[nodiscard]] bool is_page_failure(const runtime::LoadFailure& failure);

enum class CrashAction { ignore, reload, recover };

// What a renderer exit leads to, given when the last reload after a crash happened. Only a renderer
// that ended counts; a remembered time later than now counts as within the crash window.
[[nodiscard]] CrashAction crash_decision(runtime::RendererExit kind,
                                         std::optional<std::chrono::steady_clock::time_point> last_reload,
                                         std::chrono::steady_clock::time_point now);

// Starts the recovery of a failed page as a task and returns at once: "main" goes back to the
// sign-in page; any other window is removed and "main" hears "shell:elements-failed".
void recover_page(ShellContext& context, runtime::App& app, const std::string& label);

} // namespace dorvex::shell
