// The local development server: a stand-in for the vendor's server on https://localhost:8443, so
// that a checkout can show the whole sign-in, the server commands and the update path working.

#include "base/build_settings.hpp"
#include "devserver/admin.hpp"
#include "devserver/auth_service.hpp"
#include "devserver/certificate.hpp"
#include "devserver/routes.hpp"
#include "devserver/state_file.hpp"

#include <charconv>
#include <csignal>
#include <httplib.h>
#include <iostream>
#include <pthread.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace dorvex;
using namespace dorvex::devserver;

namespace {

constexpr const char* usage =
    "usage: dorvex-devserver [--port N] [--data DIR] [--certs DIR] [--seed FILE] [--web DIR] [--demo DIR]\n"
    "                        [--release DIR] [--download-pause-ms N] [--reset]\n"
    "       dorvex-devserver [--data DIR] admin COMMAND...\n";

// The result of parse_options. The paths have no defaults here, since they are built from the
// source folder there.
struct Options {
    int port = 8443;
    fs::path data;
    fs::path certs;
    fs::path seed;
    Site site;
    bool reset = false;
    std::vector<std::string> admin; // non-empty: run an administration command instead
};

// Refuses negative numbers and text that does not start with a digit or is too large for long.
// Upper limits are up to the caller.
[[nodiscard]] bool parse_number(const std::string& text, long& out) {
    return std::from_chars(text.data(), text.data() + text.size(), out).ec == std::errc{} && out >= 0;
}

[[nodiscard]] std::optional<Options> parse_options(int argc, char** argv) {
    const fs::path source = DORVEX_SOURCE_DIR;
    Options options;
    options.data = source / ".devserver-data";
    options.certs = source / ".devcerts";
    options.seed = source / "tools/devserver/seed.json";
    options.site.web = source / "dist-shell";
    options.site.demo = source / "tools/devserver/demo";
    std::optional<fs::path> release;
    // Skips the program name, so args[0] is the first real argument.
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& arg = args[i];
        // Everything after this word belongs to the command and is not read as server options, so
        // --data has to come before it.
        if (arg == "admin") {
            options.admin.assign(args.begin() + static_cast<long>(i) + 1, args.end());
            // The word itself is put back in front so that the list is non-empty even when no
            // command follows. "admin x y" gives {"admin", "x", "y"} and a bare "admin" gives
            // {"admin"}; main tests for emptiness and then drops the first word.
            options.admin.insert(options.admin.begin(), "admin");
            break;
        }
        if (arg == "--reset") {
            options.reset = true;
            continue;
        }
        // Every option that gets this far needs a value, so a last argument without one is a usage
        // error.
        if (i + 1 >= args.size()) {
            return std::nullopt;
        }
        // Moves i onto the value, so the loop continues after it.
        const auto& value = args[++i];
        long number = 0;
        // The value test is part of the condition, so a bad number matches no branch and ends in
        // the final else as a usage error. Port 65535 passes and 65536 does not.
        if (arg == "--port" && parse_number(value, number) && number < 65536) {
            options.port = static_cast<int>(number);
        } else if (arg == "--download-pause-ms" && parse_number(value, number)) {
            options.site.download_pause = std::chrono::milliseconds(number);
        } else if (arg == "--data") {
            options.data = value;
        } else if (arg == "--certs") {
            options.certs = value;
        } else if (arg == "--seed") {
            options.seed = value;
        } else if (arg == "--web") {
            options.site.web = value;
        } else if (arg == "--demo") {
            options.site.demo = value;
        } else if (arg == "--release") {
            release = value;
        } else {
            return std::nullopt;
        }
    }
    // Worked out after the loop because the default lies inside the data folder, which --data may
    // set before or after other options. With --data /tmp/d and no --release it is /tmp/d/release.
    options.site.release = release.value_or(options.data / "release");
    return options;
}

// The seeded development logins, so that a newcomer can sign in at once. Only those whose password
// has not been changed since are shown; the values are the committed development ones.
void print_seeded_logins(const fs::path& seed_file, AuthService& auth, const std::string& origin) {
    // The list is only a convenience, so when the seed or the state cannot be read it is left out
    // and the server starts anyway.
    const auto seed = read_json_file(seed_file);
    const auto state = directory_from_json(auth.directory_json());
    if (!seed || !state) {
        return;
    }
    // find_user is not const, so it needs a modifiable copy. The copy is private to this function,
    // so no lock is needed for the pointers below.
    auto directory = *state;
    for (const auto& user : seed->value("users", json::array())) {
        const auto name = user.value("username", std::string());
        const auto password = user.value("devPassword", std::string());
        const User* current = directory.find_user(name);
        // Skips users seeded without a password and users that the state no longer holds.
        if (password.empty() || current == nullptr) {
            continue;
        }
        // Hashes once per seeded user, which adds to the start-up time.
        if (password_matches(current->password_hash, password)) {
            std::cout << "  sign in as \"" << name << "\" with the development password \"" << password
                      << "\"\n";
        } else {
            std::cout << "  \"" << name << "\": password changed since seeding\n";
        }
    }
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    for (const auto& invitation : directory.invitations) {
        // The same condition as usable in invitations.cpp, so a printed link is one that would be
        // accepted at that moment.
        if (!invitation.used && now < invitation.expires_at) {
            std::cout << "  development invitation for \"" << invitation.username << "\": " << origin
                      << "/invite?token=" << invitation.token << '\n';
        }
    }
}

// The overload with an error code reports a missing or unreadable path as false instead of
// throwing. A missing folder is no reason to stop, as the other routes still work.
void warn_if_missing(const fs::path& folder, const char* what) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::cerr << "devserver: " << what << " " << folder << " does not exist; its pages answer 404\n";
    }
}

// Runs the server until it is told to stop. The order matters: signals are masked, the data folder
// is locked, state and certificate are made ready, the port is bound and only then is the address
// printed. Objects are destroyed in reverse order, so the folder lock goes last.
int serve(const Options& options) {
    // Signals are taken by a thread of their own through sigwait, so that stopping the server never
    // runs inside a signal handler. The mask must be set before any other thread exists.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Later threads inherit this mask. A stop signal that arrives during start-up stays pending
    // until the stopper calls sigwait.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    // Taken before the state is loaded or seeded, and held by this local until serve returns, so
    // it covers the last write too.
    auto lock = FolderLock::acquire(options.data);
    if (!lock) {
        std::cerr << "devserver: " << lock.error().message << '\n';
        return 1;
    }
    const auto state_file = options.data / "state.json";
    const auto cost = interactive_cost();
    auto directory = load_or_seed(state_file, options.seed, cost, options.reset,
                                  std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
    if (!directory) {
        std::cerr << "devserver: " << directory.error().message << '\n';
        return 1;
    }
    const auto certificate = ensure_server_certificate(options.certs);
    if (!certificate) {
        std::cerr << "devserver: " << certificate.error().message << '\n';
        return 1;
    }
    warn_if_missing(options.site.web, "the front end's build output");
    warn_if_missing(options.site.demo, "the demo interface");

    // Must be declared before auth, which keeps a callback holding a reference to it. Destruction
    // in reverse order then ends auth first.
    StateWriter writer(state_file);
    AuthService auth(
        std::move(*directory), AuthSettings{.login_tag = std::string(build::login_tag)},
        [&writer](json snapshot, std::uint64_t version) { writer.submit(std::move(snapshot), version); });

    httplib::SSLServer server(certificate->certificate.c_str(), certificate->private_key.c_str());
    if (!server.is_valid()) {
        std::cerr << "devserver: the TLS set-up failed with " << certificate->certificate << '\n';
        return 1;
    }
    // The routes keep references to auth and options.site, and both outlive the server.
    install_routes(server, auth, options.site);
    // Binding is separate from listening so that a port in use is reported before any address is
    // printed.
    if (!server.bind_to_port("127.0.0.1", options.port)) {
        std::cerr << "devserver: cannot listen on 127.0.0.1:" << options.port << " (already in use?)\n";
        return 1;
    }

    const std::string origin = "https://localhost:" + std::to_string(options.port);
    std::cout << "Development server on " << origin << " (loopback only)\n"
              << "  certificate " << certificate->certificate.string() << ", state " << state_file.string()
              << '\n';
    print_seeded_logins(options.seed, auth, origin);
    // The call that listens blocks, so without this the text could stay in the buffer when output
    // goes to a file or pipe.
    std::cout << std::flush;

    // Waits for a stop signal and then ends the listening call. The signal set is copied, while
    // server is a reference and must outlive the thread. A jthread joins when destroyed, so serve
    // could not return while this one still sat in sigwait.
    std::jthread stopper([&server, stop_signals] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        server.stop();
    });
    // Blocks for the life of the server. It returns after server.stop() or when listening fails,
    // and its result becomes the exit code.
    const bool clean = server.listen_after_bind();
    // Wakes the stopper when the server ended on its own. SIGTERM is blocked in every thread, so it
    // only ends the stopper's sigwait; it cannot end the thread or the process.
    // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread): a wake-up for sigwait, not a kill.
    pthread_kill(stopper.native_handle(), SIGTERM);
    std::cout << "Development server stopped" << std::endl;
    return clean ? 0 : 1;
}

} // namespace

// Exits with 2 for a usage error; otherwise the result of the command or of serve is passed on.
int main(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::cerr << usage << admin_usage() << '\n';
        return 2;
    }
    if (!options->admin.empty()) {
        // A view into options, which lives until main returns.
        const std::span<const std::string> words(options->admin);
        return run_admin(words.subspan(1), options->data, interactive_cost(), std::cin, std::cout, std::cerr);
    }
    return serve(*options);
}
