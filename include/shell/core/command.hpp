#pragma once

#include "runtime/command.hpp"
#include "shell/core/command_error.hpp"
#include "shell/files/file_items.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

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

// Which pages may call a command: the shell's own sign-in page in "main", a server page in "main",
// a server page in the element library window. The capabilities are made from this.
struct Access {
    bool sign_in_page = false;
    bool server_in_main = false;
    bool server_in_elements = false;
};

// A call's arguments as its table entry decoded them: each member the entry names, in the type the
// entry gives. An optional member that was not given reads as empty text, no flag or an empty list.
// Everything the arguments held is overwritten when they go away: a password comes this way.
class Arguments {
public:
    using Value = std::variant<std::monostate, std::string, bool, std::vector<std::string>, json,
                               std::vector<FileItem>>;

    Arguments() = default;
    Arguments(Arguments&&) noexcept = default;
    Arguments& operator=(Arguments&&) noexcept = default;
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    ~Arguments();

    void set(std::string_view name, Value value);

    [[nodiscard]] const std::string& text(std::string_view name) const;
    [[nodiscard]] std::optional<bool> flag(std::string_view name) const;
    [[nodiscard]] std::vector<std::string>& texts(std::string_view name);
    [[nodiscard]] std::vector<FileItem>& files(std::string_view name);

private:
    [[nodiscard]] Value* find(std::string_view name);
    [[nodiscard]] const Value* find(std::string_view name) const;

    std::vector<std::pair<std::string_view, Value>> m_values;
};

// A command body. It receives the arguments its entry decoded; it answers with a success value or
// a CommandError and must not throw (a throw answers "error.unknown").
using CommandBody = CommandOutcome (*)(ShellContext&, runtime::App&, const runtime::Invocation&, Arguments&);

struct CommandSpec {
    std::string_view name;
    Runs runs;
    Access access;
    std::span<const ArgSpec> args;
    CommandBody body;
};

} // namespace dorvex::shell
