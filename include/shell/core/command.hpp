#pragma once

#include "runtime/command.hpp"
#include "shell/core/command_error.hpp"

#include <span>
#include <string_view>

namespace dorvex::runtime {
class App;
}

namespace dorvex::shell {

struct ShellContext;

// Where a command's body runs: on the window thread within the call, as a task on the worker pool,
// or as a task on the pool for blocking work (dialogs and file writes).
enum class Runs { inline_call, task, blocking_task };

enum class ArgType { text, boolean, text_array, array, file_items };
enum class Presence { required, optional }; // optional: absent and null both mean "not given"

struct ArgSpec {
    std::string_view name;
    ArgType type;
    Presence presence;
};

// A command body. Its arguments have been checked against the command's specs; it answers with a
// success value or a CommandError and must not throw (a throw answers "error.unknown").
using CommandBody = CommandOutcome (*)(ShellContext&, runtime::App&, const runtime::Invocation&);

struct CommandSpec {
    std::string_view name;
    Runs runs;
    std::span<const ArgSpec> args;
    CommandBody body;
};

} // namespace dorvex::shell
