#include "shell/commands/signin_commands.hpp"

#include "base/secret.hpp"
#include "shell/commands/main_page.hpp"
#include "shell/core/context.hpp"

namespace dorvex::shell {
namespace {

ServerAccess server_access(const ShellContext& context) {
    return ServerAccess{
        .origin = context.server_origin,
        .trust = server_trust(context),
        .proxies = context.services.proxies,
    };
}

SignInOptions sign_in_options(const ShellContext& context) {
    return SignInOptions{.server = server_access(context), .login_tag = context.config.login_tag};
}

} // namespace

CommandError page_error(DeviceKeyError /*error*/) {
    // The page offers the same help for each of them; the detail stays inside.
    return command_error(code_device_key);
}

CommandError page_error(SavedLoginError error) {
    return command_error(error == SavedLoginError::no_data_folder ? code_device_key : code_no_saved_login);
}

CommandError page_error(const SignInError& error) {
    switch (error.failure) {
    case SignInFailure::device_key:
        return page_error(error.key_error);
    case SignInFailure::unreachable:
        return command_error(code_server_unreachable);
    case SignInFailure::proxy_auth:
        return command_error(code_proxy_auth);
    case SignInFailure::server_refused:
        return command_error(error.server_code);
    case SignInFailure::bad_origin:
    case SignInFailure::unexpected:
        break;
    }
    return command_error(code_unknown);
}

CommandOutcome shell_login(ShellContext& context, runtime::App& app, const runtime::Invocation& /*call*/,
                           Arguments& args) {
    const std::string& username = args.text("username");
    // From here to the login body the password lives only in wiping buffers; the decoded arguments
    // it came in are wiped once the call is done.
    const secret_text password(args.text("password"));
    auto ticket = sign_in(context.services, sign_in_options(context), username, password.view());
    if (!ticket) {
        return std::unexpected(page_error(ticket.error()));
    }
    // Keeping or forgetting the login is a convenience: when it fails, the sign-in still goes on.
    if (const auto remember = args.flag("remember")) {
        if (*remember) {
            // Built in place: a temporary string would leave a short password's bytes behind.
            SavedLogin login(username, std::string());
            login.password.assign(password.view());
            (void)write_saved_login(context.services, login);
        } else {
            (void)delete_saved_login(context.services.files);
        }
    }
    return open_server_ui(context, app, *ticket);
}

CommandOutcome shell_login_saved(ShellContext& context, runtime::App& app,
                                 const runtime::Invocation& /*call*/, Arguments& args) {
    auto login = read_saved_login(context.services);
    if (!login) {
        return std::unexpected(page_error(login.error()));
    }
    auto ticket = sign_in(context.services, sign_in_options(context), login->username, login->password);
    if (!ticket) {
        // Only the server's verdict on the credentials makes the saved pair worthless; a server that
        // cannot be reached says nothing about them.
        const auto& error = ticket.error();
        if (error.failure == SignInFailure::server_refused &&
            (error.server_code == "auth.invalid_credentials" || error.server_code == "auth.invalid")) {
            (void)delete_saved_login(context.services.files);
        }
        return std::unexpected(page_error(error));
    }
    if (args.flag("keep") == false) {
        (void)delete_saved_login(context.services.files);
    }
    return open_server_ui(context, app, *ticket);
}

CommandOutcome shell_saved_login(ShellContext& context, runtime::App& /*app*/,
                                 const runtime::Invocation& /*call*/, Arguments& /*args*/) {
    // The password goes no further than this function; the record wipes it.
    auto login = read_saved_login(context.services);
    if (!login) {
        return json(nullptr);
    }
    return json(login->username);
}

CommandOutcome shell_server_status(ShellContext& context, runtime::App& /*app*/,
                                   const runtime::Invocation& /*call*/, Arguments& /*args*/) {
    // A proxy that refuses the shell is the one failure said as such: the page shows it instead of
    // "the server does not answer", which would send the user after the wrong fault.
    switch (probe_server(server_access(context))) {
    case ServerReach::up:
        return json(true);
    case ServerReach::proxy_auth:
        return std::unexpected(command_error(code_proxy_auth));
    case ServerReach::down:
        break;
    }
    return json(false);
}

} // namespace dorvex::shell
