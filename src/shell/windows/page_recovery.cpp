#include "shell/windows/page_recovery.hpp"

#include "runtime/app.hpp"
#include "shell/commands/main_page.hpp"
#include "shell/core/context.hpp"

namespace dorvex::shell {

using runtime::WebError;

bool is_page_failure(const runtime::LoadFailure& failure) {
    switch (failure.error) {
    case WebError::certificate_common_name_is_incorrect:
    case WebError::certificate_expired:
    case WebError::certificate_revoked:
    case WebError::certificate_is_invalid:
    case WebError::server_unreachable:
    case WebError::timeout:
    case WebError::invalid_server_response:
    case WebError::connection_aborted:
    case WebError::connection_reset:
    case WebError::disconnected:
    case WebError::cannot_connect:
    case WebError::host_name_not_resolved:
        return true;
    case WebError::unknown:
    case WebError::client_certificate_contains_errors:
    case WebError::operation_canceled:
    case WebError::redirect_failed:
    case WebError::unexpected_error:
        break;
    }
    return failure.http_status > 499;
}

CrashAction crash_decision(runtime::RendererExit kind,
                           std::optional<std::chrono::steady_clock::time_point> last_reload,
                           std::chrono::steady_clock::time_point now) {
    // Only a renderer process that ended leaves the page blank; other reports are not ours to act on.
    if (kind == runtime::RendererExit::other) {
        return CrashAction::ignore;
    }
    if (last_reload && (now < *last_reload || now - *last_reload < crash_window)) {
        return CrashAction::recover;
    }
    return CrashAction::reload;
}

void recover_page(ShellContext& context, runtime::App& app, const std::string& label) {
    // The handlers that call this run on the window thread; the window work below must not, since
    // each step waits for the window thread.
    app.executor().spawn([&context, &app, label] {
        if (label == "main") {
            (void)show_sign_in_page(context, app);
            return;
        }
        if (!app.exists("elements")) {
            return;
        }
        (void)app.destroy("elements");
        (void)app.emit("main", "shell:elements-failed", json(nullptr));
    });
}

} // namespace dorvex::shell
