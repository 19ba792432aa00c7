// The composition root: the only place that knows which backends the program runs on.

#include "assets/embedded_assets.hpp"
#include "base/build_settings.hpp"
#include "base/url.hpp"
#include "platform/cancel.hpp"
#include "platform/hand_over_message.hpp"
#include "platform/paths.hpp"
#include "platform/process_hardening.hpp"
#include "platform/program_start.hpp"
#include "platform/single_instance.hpp"
#include "platform/system_services.hpp"
#include "runtime/system_app.hpp"
#include "shell/app/startup.hpp"
#include "shell/core/context.hpp"
#include "shell/core/product.hpp"
#include "shell/core/startup_texts.hpp"
#include "shell/nav/address_rules.hpp"
#include "shell/windows/second_instance.hpp"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace dorvex;

// Start-up ends here: the user is told why on standard error and, where there is a display, in a
// message box (started from a menu, the program has no terminal to write to).
int fatal(shell::StartupFailure failure, const std::string& text) {
    const auto message = shell::startup_failure_text(failure, shell::product_name(),
                                                     shell::fatal_message(shell::product_name(), text));
    std::fprintf(stderr, "%s\n", message.c_str());
    runtime::show_startup_failure(message);
    return 101;
}

// The app, once it exists, for hand-overs that arrive on the single-instance thread.
std::atomic<runtime::App*> g_running_app{nullptr};

} // namespace

int main(int argc, char** argv) {
    // Before anything else, while no other thread exists.
    if (!build::development) {
        platform::harden_process();
    }
    runtime::prepare_engine_environment();
    // Command-line arguments are not options of ours: they matter only to the hand-over.
    platform::HandOver self;
    self.args = platform::program_arguments(argc, argv);
    std::error_code ignored;
    self.cwd = platform::path_to_utf8(std::filesystem::current_path(ignored));
    // Handed over, it lets the running instance raise its window where the desktop asks for proof.
    self.activation_token = platform::activation_token_from_environment();
    // Now, while the path still names this program: an update may replace its file before a restart.
    const auto program = platform::own_program_path();

    // First of all, so that a second start ends before anything else is built.
    auto instance = platform::SingleInstance::start(build::identifier, self, [](platform::HandOver received) {
        if (auto* app = g_running_app.load()) {
            app->executor().post([app, token = std::move(received.activation_token)] {
                shell::on_second_instance(*app, token);
            });
        }
    });
    if (instance && !*instance) {
        return 0;
    }
    // A session folder, lock or socket that is not this user's alone could let another user take
    // the hand-overs: that is said, not worked around. Without a lock for other reasons (no runtime
    // folder, say) the program still runs; it just cannot hand over.
    if (!instance && instance.error().code == errc::refused) {
        return fatal(shell::StartupFailure::lock_not_private, instance.error().message);
    }
    if (!instance) {
        std::fprintf(stderr, "dorvex: running without the single-instance lock: %s\n",
                     instance.error().message.c_str());
    }

    // The one way the program winds down once its windows are gone (or it must end at once): no
    // hand-over can reach the app any more, running requests are cancelled so that the tasks waiting
    // on them finish within a moment, and the lock goes at once so that a new start is a first
    // instance instead of handing over to a process without windows. Window thread; idempotent.
    auto shut_down_now = [&instance] {
        g_running_app.store(nullptr);
        platform::program_cancel().cancel();
        if (instance) {
            // Joins the hand-over thread: after this no hand-over can touch the app.
            instance->reset();
        }
    };

    const auto services = platform::system_services();
    shell::ShellContext context{.config = shell::build_config(), .services = services.view()};

    runtime::SystemAppOptions options;
    options.trusted_certificates = context.config.trusted_certificates;
    if (const auto origin = url::parse(shell::server_origin_from(context.config.server_origin_setting))) {
        options.trusted_host = origin->host;
    }
    options.developer_extras = build::development;
    options.application_id = build::identifier;
    // Installed beside the program, in its own folder, where the engine loads such a module (the
    // build names the folder then; WebView2 has none).
#ifdef DORVEX_WEB_PROCESS_FOLDER
    if (!program.empty()) {
        options.web_process_extensions =
            (std::filesystem::path(program).parent_path() / DORVEX_WEB_PROCESS_FOLDER).string();
    }
#endif
    auto app = runtime::make_system_app(std::move(options));
    if (!app) {
        // not_found: the system has no such engine installed at all (no WebView2 Runtime).
        return fatal(app.error().code == errc::not_found ? shell::StartupFailure::engine_missing
                                                         : shell::StartupFailure::engine_failed,
                     app.error().message);
    }
    (*app)->set_assets(assets::embedded_asset_source());
    if (auto assembled = shell::assemble(context, **app); !assembled) {
        return fatal(shell::StartupFailure::setup_failed, assembled.error().message);
    }
    g_running_app.store(app->get());
    (*app)->set_loop_end_handler(shut_down_now);

    auto status = (*app)->run([&context](runtime::App& a) { return shell::setup(context, a); });
    // Also when setup failed and the loop never ran; before the app goes away in any case. The lock
    // goes first: an installer started by the update waits on it, and a program started meanwhile
    // must not hand over to a process that is ending.
    shut_down_now();
    if (!status) {
        return fatal(shell::StartupFailure::setup_failed, status.error().message);
    }
    if ((*app)->restart_requested()) {
        // The new process must find no instance to hand over to: the windows and the lock are gone.
        app->reset();
        if (auto started = platform::start_program(program, self.args); !started) {
            return fatal(shell::StartupFailure::setup_failed, started.error().message);
        }
    }
    return *status;
}
