#include "shell/commands/command_table.hpp"

#include "base/secret.hpp"
#include "runtime/app.hpp"
#include "shell/commands/info_command.hpp"
#include "shell/commands/main_page.hpp"
#include "shell/commands/save_files_command.hpp"
#include "shell/commands/signin_commands.hpp"
#include "shell/commands/unsaved_commands.hpp"
#include "shell/commands/update_commands.hpp"
#include "shell/core/context.hpp"
#include "shell/files/file_items.hpp"

#include <algorithm>
#include <array>
#include <memory>

namespace dorvex::shell {
namespace {

constexpr std::array<ArgSpec, 0> no_args{};
constexpr std::array login_args{
    ArgSpec{"username", ArgType::text, Presence::required},
    ArgSpec{"password", ArgType::text, Presence::required},
    ArgSpec{"remember", ArgType::boolean, Presence::optional},
};
constexpr std::array login_saved_args{ArgSpec{"keep", ArgType::boolean, Presence::required}};
constexpr std::array save_files_args{ArgSpec{"files", ArgType::file_items, Presence::required}};
constexpr std::array set_unsaved_args{
    ArgSpec{"question", ArgType::text, Presence::required},
    ArgSpec{"items", ArgType::text_array, Presence::required},
    ArgSpec{"dialog", ArgType::boolean, Presence::optional},
};
constexpr std::array close_answer_args{ArgSpec{"close", ArgType::boolean, Presence::required}};

const std::array<CommandSpec, 11> table{{
    {"shell_info", Runs::inline_call, no_args, &shell_info},
    {"shell_login", Runs::task, login_args, &shell_login},
    {"shell_login_saved", Runs::task, login_saved_args, &shell_login_saved},
    {"shell_saved_login", Runs::inline_call, no_args, &shell_saved_login},
    {"shell_server_status", Runs::task, no_args, &shell_server_status},
    {"shell_update_state", Runs::inline_call, no_args, &shell_update_state},
    {"shell_save_files", Runs::blocking_task, save_files_args, &shell_save_files},
    {"shell_show_sign_in", Runs::task, no_args, &shell_show_sign_in},
    {"shell_set_unsaved", Runs::inline_call, set_unsaved_args, &shell_set_unsaved},
    {"shell_close_answer", Runs::inline_call, close_answer_args, &shell_close_answer},
    {"shell_unsaved_items", Runs::inline_call, no_args, &shell_unsaved_items},
}};

bool has_type(const json& value, ArgType type) {
    switch (type) {
    case ArgType::text:
        return value.is_string();
    case ArgType::boolean:
        return value.is_boolean();
    case ArgType::array:
        return value.is_array();
    case ArgType::text_array:
        return value.is_array() &&
               std::ranges::all_of(value, [](const json& item) { return item.is_string(); });
    case ArgType::file_items:
        return is_file_item_list(value);
    }
    return false;
}

const char* type_name(ArgType type) {
    switch (type) {
    case ArgType::text:
        return "a string";
    case ArgType::boolean:
        return "a boolean";
    case ArgType::array:
        return "an array";
    case ArgType::text_array:
        return "an array of strings";
    case ArgType::file_items:
        return "an array of files";
    }
    return "a value";
}

// Runs the body and answers; a body that throws answers the generic error instead of taking the
// thread down with it.
void run_and_answer(const CommandSpec& spec, ShellContext& context, runtime::App& app,
                    const runtime::Invocation& call, runtime::Responder& responder) {
    CommandOutcome outcome = std::unexpected(command_error(code_unknown));
    try {
        outcome = spec.body(context, app, call);
    } catch (...) {
        outcome = std::unexpected(command_error(code_unknown));
    }
    if (outcome) {
        responder.resolve(std::move(*outcome));
    } else {
        responder.reject(outcome.error().to_json());
    }
}

} // namespace

std::span<const CommandSpec> command_table() {
    return table;
}

const CommandSpec* find_command(std::string_view name) {
    const auto found = std::ranges::find(table, name, &CommandSpec::name);
    return found == table.end() ? nullptr : &*found;
}

std::optional<std::string> argument_rejection(const CommandSpec& spec, const json& args) {
    if (!args.is_object()) {
        return "invalid args for command " + std::string(spec.name) + ": arguments must be an object";
    }
    for (const auto& arg : spec.args) {
        const auto found = args.find(arg.name);
        const bool given = found != args.end() && !found->is_null();
        if (!given) {
            if (arg.presence == Presence::required) {
                return "invalid args `" + std::string(arg.name) + "` for command `" + std::string(spec.name) +
                       "`: command " + std::string(spec.name) + " missing required key " +
                       std::string(arg.name);
            }
            continue;
        }
        if (!has_type(*found, arg.type)) {
            return "invalid args `" + std::string(arg.name) + "` for command `" + std::string(spec.name) +
                   "`: expected " + type_name(arg.type);
        }
    }
    return std::nullopt;
}

runtime::CommandHandler make_command_handler(ShellContext& context) {
    return [&context](runtime::App& app, runtime::Invocation& call, runtime::Responder& responder) {
        const CommandSpec* spec = find_command(call.command);
        if (spec == nullptr) {
            return false;
        }
        if (spec->runs == Runs::inline_call) {
            if (auto rejection = argument_rejection(*spec, call.args)) {
                responder.reject(std::move(*rejection));
                return true;
            }
            run_and_answer(*spec, context, app, call, responder);
            wipe_strings(call.args);
            return true;
        }
        // Tasks decode by the same rules on their own thread, then run the body there.
        auto work = [spec, &context, &app, call = std::move(call),
                     responder = std::move(responder)]() mutable {
            if (auto rejection = argument_rejection(*spec, call.args)) {
                responder.reject(std::move(*rejection));
                return;
            }
            run_and_answer(*spec, context, app, call, responder);
            // The decoded arguments may have carried a password: nothing of them stays in memory.
            wipe_strings(call.args);
        };
        if (spec->runs == Runs::blocking_task) {
            app.executor().spawn_blocking(std::move(work));
        } else {
            app.executor().spawn(std::move(work));
        }
        return true;
    };
}

} // namespace dorvex::shell
