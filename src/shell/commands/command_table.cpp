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

namespace dorvex::shell {
namespace {

// A place set here becomes an `allow-` permission in the matching capability, so editing these two
// values changes what whole groups of pages are granted.
constexpr Access sign_in_page{.sign_in_page = true};
constexpr Access server_pages{.server_in_main = true, .server_in_elements = true};

// An empty array rather than a special case: decoding then loops zero times and ignores whatever
// members the call brought, but still demands an object.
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

// Every command the pages may call: where it runs, who may call it, its arguments and its body.
const std::array<CommandSpec, 11> table{{
    {"shell_info", Runs::inline_call, sign_in_page, no_args, &shell_info},
    {"shell_login", Runs::task, sign_in_page, login_args, &shell_login},
    {"shell_login_saved", Runs::task, sign_in_page, login_saved_args, &shell_login_saved},
    {"shell_saved_login", Runs::task, sign_in_page, no_args, &shell_saved_login},
    {"shell_server_status", Runs::task, sign_in_page, no_args, &shell_server_status},
    {"shell_update_state", Runs::inline_call, sign_in_page, no_args, &shell_update_state},
    {"shell_save_files", Runs::blocking_task, server_pages, save_files_args, &shell_save_files},
    {"shell_show_sign_in", Runs::task, server_pages, no_args, &shell_show_sign_in},
    {"shell_set_unsaved", Runs::inline_call, server_pages, set_unsaved_args, &shell_set_unsaved},
    {"shell_close_answer", Runs::inline_call, server_pages, close_answer_args, &shell_close_answer},
    {"shell_unsaved_items", Runs::inline_call, server_pages, no_args, &shell_unsaved_items},
}};

// An empty array passes, since `all_of` holds for no items; `items: []` therefore decodes to an
// empty vector.
bool is_text_array(const json& value) {
    return value.is_array() && std::ranges::all_of(value, [](const json& item) { return item.is_string(); });
}

// The value in the type the body uses, moved out of the decoded member; nothing when it has another
// type. Large texts (a file's content) change hands without being copied.
std::optional<Arguments::Value> decoded(json& value, ArgType type) {
    switch (type) {
    case ArgType::text:
        if (value.is_string()) {
            return std::move(value.get_ref<std::string&>());
        }
        return std::nullopt;
    case ArgType::boolean:
        if (value.is_boolean()) {
            return value.get<bool>();
        }
        return std::nullopt;
    case ArgType::text_array: {
        if (!is_text_array(value)) {
            return std::nullopt;
        }
        std::vector<std::string> texts;
        texts.reserve(value.size());
        for (auto& item : value) {
            texts.push_back(std::move(item.get_ref<std::string&>()));
        }
        return texts;
    }
    case ArgType::file_items:
        if (auto items = file_items_from(std::move(value))) {
            return std::move(*items);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

const char* type_name(ArgType type) {
    switch (type) {
    case ArgType::text:
        return "a string";
    case ArgType::boolean:
        return "a boolean";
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
                    const runtime::Invocation& call, Arguments& args, runtime::Responder& responder) {
    // Starts as an error because the outcome needs some value before the body has run; both paths
    // below replace it.
    CommandOutcome outcome = std::unexpected(command_error(code_unknown));
    try {
        outcome = spec.body(context, app, call, args);
    } catch (...) {
        outcome = std::unexpected(command_error(code_unknown));
    }
    // Answering happens outside the try block, so an exception thrown while answering is not
    // mistaken for a failure of the body and answered a second time.
    if (outcome) {
        responder.resolve(std::move(*outcome));
    } else {
        responder.reject(outcome.error().to_json());
    }
}

// Decodes the arguments, then runs the body or rejects the call with the decoding's text.
void decode_and_run(const CommandSpec& spec, ShellContext& context, runtime::App& app,
                    runtime::Invocation& call, runtime::Responder& responder) {
    {
        // The inner block ends the decoded arguments' life before the wipe below, which then
        // covers what decoding left in the call.
        auto args = decode_arguments(spec, call.args);
        if (args) {
            run_and_answer(spec, context, app, call, *args, responder);
        } else {
            // A decoding error rejects with plain text, while a failed body rejects with the JSON
            // of a command error; the page can receive either form.
            responder.reject(std::move(args.error()));
        }
    }
    // The arguments may have carried a password: nothing of them stays in memory, decoded or not.
    wipe_strings(call.args);
}

} // namespace

// The span refers to the static table, so it and pointers to its entries stay valid after
// start-up.
std::span<const CommandSpec> command_table() {
    return table;
}

// The match is exact and case-sensitive, and an unknown name gives null.
const CommandSpec* find_command(std::string_view name) {
    const auto found = std::ranges::find(table, name, &CommandSpec::name);
    return found == table.end() ? nullptr : &*found;
}

// Follows the entry's list, not the call's members, so extra members are ignored. It stops at the
// first error, when earlier values have already been moved out of `args`.
std::expected<Arguments, std::string> decode_arguments(const CommandSpec& spec, json& args) {
    if (!args.is_object()) {
        return std::unexpected("invalid args for command " + std::string(spec.name) +
                               ": arguments must be an object");
    }
    Arguments decoded_args;
    for (const auto& arg : spec.args) {
        const auto found = args.find(arg.name);
        // A null counts as absent: `remember: null` is the same as no `remember`, and `keep: null`
        // is reported as a missing key.
        const bool given = found != args.end() && !found->is_null();
        if (!given) {
            if (arg.presence == Presence::required) {
                return std::unexpected("invalid args `" + std::string(arg.name) + "` for command `" +
                                       std::string(spec.name) + "`: command " + std::string(spec.name) +
                                       " missing required key " + std::string(arg.name));
            }
            // An absent optional argument is not set at all, so the body has to cope without it.
            continue;
        }
        auto value = decoded(*found, arg.type);
        if (!value) {
            // For a `keep` of 1 this reads: invalid args `keep` for command `shell_login_saved`:
            // expected a boolean.
            return std::unexpected("invalid args `" + std::string(arg.name) + "` for command `" +
                                   std::string(spec.name) + "`: expected " + type_name(arg.type));
        }
        decoded_args.set(arg.name, std::move(*value));
    }
    return decoded_args;
}

// Both the handler and the tasks it starts refer to the context, which must outlive them.
runtime::CommandHandler make_command_handler(ShellContext& context) {
    auto run = [&context](runtime::App& app, runtime::Invocation& call, runtime::Responder& responder) {
        const CommandSpec* spec = find_command(call.command);
        // False means the name is not in the table; the call and the responder are untouched, and
        // the caller still has to answer.
        if (spec == nullptr) {
            return false;
        }
        if (spec->runs == Runs::inline_call) {
            // Runs on the calling thread, which is held up until the body returns.
            decode_and_run(*spec, context, app, call, responder);
            return true;
        }
        // Tasks decode by the same rules on their own thread, then run the body there.
        auto work = [spec, &context, &app, call = std::move(call),
                     responder = std::move(responder)]() mutable {
            decode_and_run(*spec, context, app, call, responder);
        };
        // Blocking bodies go to the executor's separate path, so that slow work such as saving
        // files does not occupy the threads that serve ordinary tasks.
        if (spec->runs == Runs::blocking_task) {
            app.executor().spawn_blocking(std::move(work));
        } else {
            app.executor().spawn(std::move(work));
        }
        // True means the call was taken, not that it is finished: a task may answer later from its
        // own thread.
        return true;
    };
    // Only the members a command's entry names are built from a call's text.
    auto names = [](std::string_view command) -> std::optional<runtime::ArgumentNames> {
        // No value means an unknown command, while an empty list means a known one without
        // arguments. For `shell_login` the list is username, password, remember.
        const CommandSpec* spec = find_command(command);
        if (spec == nullptr) {
            return std::nullopt;
        }
        runtime::ArgumentNames read;
        read.reserve(spec->args.size());
        for (const auto& arg : spec->args) {
            read.push_back(arg.name);
        }
        return read;
    };
    return runtime::CommandHandler(std::move(run), std::move(names));
}

} // namespace dorvex::shell
