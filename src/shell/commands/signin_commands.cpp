#include "shell/commands/signin_commands.hpp"

#include "base/secret.hpp"
#include "shell/commands/main_page.hpp"
#include "shell/core/context.hpp"
#include "shell/signin/saved_login.hpp"
#include "shell/signin/sign_in.hpp"

namespace dorvex::shell {
namespace {

ServerAccess server_access(const ShellContext& context) {
    return ServerAccess{
        .origin = context.server_origin,
        .trust = platform::TlsTrust{.extra_pem = context.config.trusted_certificates},
    };
}

SignInOptions sign_in_options(const ShellContext& context) {
    return SignInOptions{.server = server_access(context), .login_tag = context.config.login_tag};
}

} // namespace

CommandOutcome shell_login(ShellContext& context, runtime::App& app, const runtime::Invocation& /*call*/,
                           Arguments& args) {
    const std::string& username = args.text("username");
    // From here to the login body the password lives only in wiping buffers; the decoded arguments
    // it came in are wiped once the call is done.
    const secret_text password(args.text("password"));
    auto ticket = sign_in(context.services, sign_in_options(context), username, password.view());
    if (!ticket) {
        return std::unexpected(ticket.error());
    }
    if (const auto remember = args.flag("remember"); remember && context.services.files != nullptr) {
        if (auto path = saved_login_path(*context.services.files)) {
            if (*remember) {
                // Built in place: a temporary string would leave a short password's bytes behind.
                SavedLogin login(username, std::string());
                login.password.assign(password.view());
                write_saved_login(context.services, *path, login);
            } else {
                delete_saved_login(*path);
            }
        }
    }
    return open_server_ui(context, app, *ticket);
}

CommandOutcome shell_login_saved(ShellContext& context, runtime::App& app,
                                 const runtime::Invocation& /*call*/, Arguments& args) {
    if (context.services.files == nullptr || context.services.protection == nullptr) {
        return std::unexpected(command_error(code_device_key));
    }
    auto path = saved_login_path(*context.services.files);
    if (!path) {
        return std::unexpected(path.error());
    }
    auto login = read_saved_login(*context.services.protection, *path);
    if (!login) {
        return std::unexpected(command_error(code_no_saved_login));
    }
    auto ticket = sign_in(context.services, sign_in_options(context), login->username, login->password);
    if (!ticket) {
        // Only the server's verdict on the credentials makes the saved pair worthless; a server that
        // cannot be reached says nothing about them.
        if (ticket.error().code == "auth.invalid_credentials" || ticket.error().code == "auth.invalid") {
            delete_saved_login(*path);
        }
        return std::unexpected(ticket.error());
    }
    if (args.flag("keep") == false) {
        delete_saved_login(*path);
    }
    return open_server_ui(context, app, *ticket);
}

CommandOutcome shell_saved_login(ShellContext& context, runtime::App& /*app*/,
                                 const runtime::Invocation& /*call*/, Arguments& /*args*/) {
    if (context.services.files == nullptr || context.services.protection == nullptr) {
        return json(nullptr);
    }
    auto path = saved_login_path(*context.services.files);
    if (!path) {
        return json(nullptr);
    }
    // The password goes no further than this function; the record wipes it.
    auto login = read_saved_login(*context.services.protection, *path);
    if (!login) {
        return json(nullptr);
    }
    return json(login->username);
}

CommandOutcome shell_server_status(ShellContext& context, runtime::App& /*app*/,
                                   const runtime::Invocation& /*call*/, Arguments& /*args*/) {
    return json(server_status(server_access(context)));
}

} // namespace dorvex::shell
